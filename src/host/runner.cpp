#include "host/runner.h"

#include <iostream>
#include <memory>
#include <optional>
#include <string>

#include "host/event_report.h"
#include "host/png_writer.h"
#include "host/program_host.h"
#include "host/run_ending.h"
#include "host/run_reports.h"
#include "host/shown_text.h"

namespace sonotrace::host {

int RunOnVirtualPc(const HostOptions& options) {
  std::string error;
  std::unique_ptr<ProgramHost> host = ProgramHost::ForRun(options, error);
  if (!host) {
    SayOnStderr(error);
    return 0;
  }

  ProgramHost& run = *host;
  RunReports reports([&run] { return run.input_samples_read(); }, kCardRateHz);
  if ((options.report_file && !reports.OpenReport(*options.report_file)) ||
      (options.likeness_file && !reports.OpenLikeness(*options.likeness_file))) {
    SayOnStderr(reports.error());
    return 0;
  }
  run.AddObserver(&reports);
  RunEnding ending;
  run.AddObserver(&ending);
  // A report that cannot be written ends the run, as a file the program cannot write does.
  reports.OnWriteFailure([&run] { run.machine().RequestQuit(); });
  std::optional<EventReport> events;
  if (options.events_file) {
    events.emplace([&run] { return static_cast<int64_t>(run.input_samples_read()); }, kCardRateHz,
                   options.event_window_seconds, nullptr);
    if (!events->Open(*options.events_file)) {
      SayOnStderr(events->error());
      return 0;
    }
    run.AddObserver(&*events);
    events->OnWriteFailure([&run] { run.machine().RequestQuit(); });
  }

  // The event report reads each step's threshold from the program's Settings.
  auto program = std::make_unique<Program>(run.machine());
  if (events) events->Watch(&program->settings);
  const int exit_code = run.Run(*program);
  if (events) {
    events->Watch(nullptr);  // the program has gone
    if (!events->Finish()) ending.HostFileError(events->error());
  }
  if (const std::string failed = run.CloseOutputFile(); !failed.empty()) {
    ending.HostFileError(failed);
  }
  // Every stop once on standard error, and the report's closing record.
  if (!reports.error().empty()) ending.HostFileError(reports.error());
  ending.Finish(exit_code, run.machine().last_dos_failure());
  ending.SetLostSamples(run.lost_input_samples(), kCardRateHz);
  for (const std::string& message : ending.messages()) SayOnStderr(message);
  reports.AddRecord(ending.EndRecord());
  const bool reported = reports.error().empty();
  if (!reports.Finish() && reported) SayOnStderr(reports.error());

  const platform::Frame& frame = run.PresentFinalFrame();
  if (options.screenshot_png && !WritePng(frame, options.screenshot_png->string())) {
    SayOnStderr("cannot write " + options.screenshot_png->string());
  }
  // A window closes with the run: its last text screen goes to the terminal as well.
  // A reader that has gone (a pipe closed early) loses the screen, never the exit code.
  if (const std::optional<std::string> text = run.FinalTextScreen()) {
    if (!(std::cout << *text << std::flush)) {
      std::cerr << "sonotrace: cannot write the text screen to standard output\n";
    }
  }
  return exit_code;
}

}  // namespace sonotrace::host
