// The web view's page: one HTML document, its script and its style, built into the program.
// The script keeps the frame fresh (the next one is asked for a moment after the last has
// loaded), applies the event stream's rows and status, and carries the page's ?token= on
// to every request it makes. Text from the run (remarks, input names) is set as text,
// never as markup.
#pragma once

#include <string>
#include <string_view>

namespace sonotrace::host::integrations {

// The page for a request that came with `token` in its link (empty: none or in a header);
// the page's own files are linked with the same token.
std::string WebPageHtml(std::string_view token);
std::string_view WebPageScript();
std::string_view WebPageStyle();

}  // namespace sonotrace::host::integrations
