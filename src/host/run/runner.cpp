#include "host/run/runner.h"

#include <iostream>
#include <memory>
#include <optional>
#include <string>

#include "host/cli/shown_text.h"
#include "host/display/png_writer.h"
#include "host/integrations/integrations.h"
#include "host/integrations/listener_feed.h"
#include "host/outputs/event_report.h"
#include "host/outputs/run_ending.h"
#include "host/outputs/run_reports.h"
#include "host/run/program_host.h"
#include "host/views/sample_history.h"
#include "host/views/view_set.h"

namespace sonotrace::host {

int EndBeforeRun(const std::optional<std::filesystem::path>& report_file, const std::string& ending,
                 const std::string& message, int exit_code) {
  // The message may come with the program's name already (a bad command line).
  const std::string said = message.starts_with("sonotrace: ") ? message.substr(11) : message;
  SayOnStderr(said);
  if (!report_file) return exit_code;
  RunEnding end;
  end.EndedBeforeStart(ending, said, exit_code);
  RunReports report(nullptr, kCardRateHz);
  if (report.OpenReport(*report_file)) report.AddRecord(end.EndRecord());
  if (!report.Finish()) SayOnStderr(report.error());
  return exit_code;
}

int RunOnVirtualPc(const HostOptions& options) {
  std::string error;
  std::string failure;
  std::unique_ptr<ProgramHost> host = ProgramHost::ForRun(options, error, &failure);
  if (!host) return EndBeforeRun(options.report_file, failure, error, options.error_exit);

  ProgramHost& run = *host;
  // The extra event views hear of each step first, so that every report reads the step's
  // channels; they keep the recent input by position from a tap on the counted input.
  views::SampleHistory history;
  std::optional<views::ViewSet> views;
  if (!options.event_views.empty() || !options.event_speeds.empty() || options.event_consistency) {
    std::error_code ignored;
    views.emplace(
        views::ViewSetConfig{
            .extra_views = options.event_views,
            .speeds = options.event_speeds,
            .directory = options.directory.value_or(std::filesystem::current_path(ignored)),
            .consistency = options.event_consistency},
        history, [&run] { return static_cast<int64_t>(run.input_samples_read()); }, nullptr);
    run.TapInput([&history](std::span<const int16_t> samples) { history.Append(samples); });
    run.AddObserver(&*views);
  }
  RunReports reports([&run] { return run.input_samples_read(); }, kCardRateHz);
  if (views) reports.SetViewLikeness(&*views);
  if (options.event_consistency) reports.SetConsistency(&*views);
  if (options.report_file && !reports.OpenReport(*options.report_file)) {
    SayOnStderr(reports.error());
    return options.error_exit;
  }
  if (options.likeness_file && !reports.OpenLikeness(*options.likeness_file)) {
    return EndBeforeRun(options.report_file, "output-unwritable", reports.error(),
                        options.error_exit);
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
    return EndBeforeRun(options.report_file, "integration-unavailable", error, options.error_exit);
  }
  feed.NameEventViews(views.has_value());
  if (feed.has_sinks()) run.AddObserver(&feed);
  outside.Watch(run);

  std::optional<EventReport> events;
  if (options.events_file || feed.has_sinks()) {
    events.emplace([&run] { return static_cast<int64_t>(run.input_samples_read()); }, kCardRateHz,
                   options.event_window_seconds, nullptr, options.event_exclusive);
    if (options.event_thresholds) events->SetPatternThresholds(*options.event_thresholds);
    if (views) events->SetViewSource(&*views);
    if (options.event_consistency) events->SetConsistencySource(&*views);
    if (options.events_file && !events->Open(*options.events_file)) {
      return EndBeforeRun(options.report_file, "output-unwritable", events->error(),
                          options.error_exit);
    }
    if (feed.has_sinks()) events->OnEvent([&feed](const SoundEvent& event) { feed.Event(event); });
    run.AddObserver(&*events);
    events->OnWriteFailure([&run] { run.machine().RequestQuit(); });
  }

  // The event report reads each step's threshold from the program's Settings.
  auto program = std::make_unique<Program>(run.machine());
  if (events) events->Watch(&program->settings);
  if (views) views->Watch(program.get());
  feed.Watch(program.get());
  const int exit_code = run.Run(*program);
  if (views) views->Watch(nullptr);
  if (events) {
    events->Watch(nullptr);  // the program has gone
    if (!events->Finish()) ending.HostFileError(events->error());
  }
  if (const std::string failed = run.CloseOutputFile(); !failed.empty()) {
    ending.HostFileError(failed);
  }
  feed.Watch(nullptr);
  outside.Stop();
  // Every stop once on standard error, and the report's closing record.
  if (!reports.error().empty()) ending.HostFileError(reports.error());
  ending.Finish(exit_code, run.machine().last_dos_failure());
  ending.SetLostSamples(run.lost_input_samples(), kCardRateHz);
  // A script tells "nothing found" (0) from "could not do it" by --error-exit.
  const int final_code = exit_code == 0 && ending.failed() ? options.error_exit : exit_code;
  ending.SetExitCode(final_code);
  for (const std::string& message : ending.messages()) {
    if (!run.AlreadySaid(message)) SayOnStderr(message);
  }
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
  return final_code;
}

}  // namespace sonotrace::host
