#include "host/integrations/integrations.h"

#include "program/settings.h"

namespace sonotrace::host::integrations {

Integrations::Integrations() = default;
Integrations::~Integrations() { Stop(); }

bool Integrations::Start(const HostOptions& /*options*/, ListenerFeed& /*feed*/,
                         std::string& /*error*/) {
  return true;
}

void Integrations::Stop() {}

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
