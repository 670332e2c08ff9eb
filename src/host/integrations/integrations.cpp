#include "host/integrations/integrations.h"

#include "host/integrations/web/web_view.h"
#include "host/program_host.h"
#include "program/settings.h"

namespace sonotrace::host::integrations {

Integrations::Integrations() = default;
Integrations::~Integrations() { Stop(); }

bool Integrations::Start(const HostOptions& options, ListenerFeed& feed, std::string& error) {
  if (options.http) {
    web_ = WebView::Start(options, feed, error);
    if (!web_) return false;
  }
  return true;
}

void Integrations::Stop() {
  if (web_) web_->Stop();
}

void Integrations::Watch(ProgramHost& run) {
  if (web_) run.AddHostPoll([web = web_.get(), &run] { web->Poll(run); });
}

std::string InputName(const HostOptions& options, uint8_t source) {
  const std::optional<SourceInput>& own = source == kSourceCd           ? options.cd_input
                                          : source == kSourceMicrophone ? options.mic_input
                                                                        : options.line_input;
  if (own) return own->name;
  if (options.input_file) return options.input_file->string();
  if (!options.audio_in_device.empty()) return options.audio_in_device;
  return "default input";
}

}  // namespace sonotrace::host::integrations
