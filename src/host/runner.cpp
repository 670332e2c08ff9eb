#include "host/runner.h"

#include <iostream>
#include <memory>
#include <string>

#include "host/png_writer.h"
#include "host/program_host.h"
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

  const int exit_code = run.Run();
  if (!reports.Finish()) std::cerr << "sonotrace: " << reports.error() << "\n";

  const platform::Frame& frame = run.PresentFinalFrame();
  if (options.screenshot_png && !WritePng(frame, options.screenshot_png->string())) {
    std::cerr << "sonotrace: cannot write " << options.screenshot_png->string() << "\n";
  }
  if (run.headless()) {
    if (const std::optional<std::string> text = run.FinalTextScreen()) std::cout << *text;
  }
  return exit_code;
}

}  // namespace sonotrace::host
