/*
 * Each handler is registered as a lambda that holds `program` by reference, so the Program must
 * outlive the registrations; the returned addresses differ per handler.
 */
#include "audio/audio_handlers.h"

#include "audio/capture.h"
#include "audio/playback.h"

namespace sonotrace {

void RegisterAudioHandlers(Program& program) {
  platform::Pc& pc = program.pc;
  program.handlers.monitor_capture =
      pc.RegisterHandler([&program] { MonitorCaptureHandler(program); });
  program.handlers.compare_capture =
      pc.RegisterHandler([&program] { CompareCaptureHandler(program); });
  program.handlers.transfer = pc.RegisterHandler([&program] { TransferHandler(program); });
}

}  // namespace sonotrace
