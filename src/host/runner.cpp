#include "host/runner.h"

#include <iostream>
#include <memory>
#include <optional>
#include <string>

#include "host/event_report.h"
#include "host/integrations/integrations.h"
#include "host/integrations/listener_feed.h"
#include "host/png_writer.h"
#include "host/program_host.h"
#include "host/run_ending.h"
#include "host/run_reports.h"

namespace sonotrace::host {

int RunOnVirtualPc(const HostOptions& options) {
  std::string error;
  std::unique_ptr<ProgramHost> host = ProgramHost::ForRun(options, error);
  if (!host) {
    std::cerr << "sonotrace: " << error << "\n";
    return 0;
  }

  ProgramHost& run = *host;
  RunReports reports([&run] { return run.input_samples_read(); }, kCardRateHz);
  if ((options.report_file && !reports.OpenReport(*options.report_file)) ||
      (options.likeness_file && !reports.OpenLikeness(*options.likeness_file))) {
    std::cerr << "sonotrace: " << reports.error() << "\n";
    return 0;
  }
  run.AddObserver(&reports);
  RunEnding ending;
  run.AddObserver(&ending);
  // A report that cannot be written ends the run, as a file the program cannot write does.
  reports.OnWriteFailure([&run] { run.machine().RequestQuit(); });
  // What the run tells others (a broker, the web view, event hooks) comes through one feed.
  integrations::ListenerFeed feed(
      {.samples_read = [&run] { return static_cast<int64_t>(run.input_samples_read()); },
       .lost_samples = [&run] { return run.lost_input_samples(); },
       .input_name =
           [&options](uint8_t source) { return integrations::InputName(options, source); }},
      kCardRateHz);
  integrations::Integrations outside;
  if (!outside.Start(options, feed, error)) {
    std::cerr << "sonotrace: " << error << "\n";
    return 0;
  }
  if (feed.has_sinks()) run.AddObserver(&feed);
  outside.Watch(run);

  std::optional<EventReport> events;
  if (options.events_file || feed.has_sinks()) {
    events.emplace([&run] { return static_cast<int64_t>(run.input_samples_read()); }, kCardRateHz,
                   options.event_window_seconds, nullptr);
    if (options.events_file && !events->Open(*options.events_file)) {
      std::cerr << "sonotrace: " << events->error() << "\n";
      return 0;
    }
    if (feed.has_sinks()) events->OnEvent([&feed](const SoundEvent& event) { feed.Event(event); });
    run.AddObserver(&*events);
  }

  // The event report reads each step's threshold from the program's Settings.
  auto program = std::make_unique<Program>(run.machine());
  if (events) events->Watch(&program->settings);
  feed.Watch(program.get());
  const int exit_code = run.Run(*program);
  if (events) {
    events->Watch(nullptr);  // the program has gone
    if (!events->Finish()) std::cerr << "sonotrace: " << events->error() << "\n";
  }
  feed.Watch(nullptr);
  outside.Stop();
  // Every stop once on standard error, and the report's closing record.
  if (!reports.error().empty()) ending.HostFileError(reports.error());
  ending.Finish(exit_code, run.machine().last_dos_failure());
  ending.SetLostSamples(run.lost_input_samples(), kCardRateHz);
  for (const std::string& message : ending.messages())
    std::cerr << "sonotrace: " << message << "\n";
  reports.AddRecord(ending.EndRecord());
  const bool reported = reports.error().empty();
  if (!reports.Finish() && reported) std::cerr << "sonotrace: " << reports.error() << "\n";

  const platform::Frame& frame = run.PresentFinalFrame();
  if (options.screenshot_png && !WritePng(frame, options.screenshot_png->string())) {
    std::cerr << "sonotrace: cannot write " << options.screenshot_png->string() << "\n";
  }
  // A window closes with the run: its last text screen goes to the terminal as well.
  if (const std::optional<std::string> text = run.FinalTextScreen()) std::cout << *text;
  return exit_code;
}

}  // namespace sonotrace::host
