// A private virtual X server for tests of the window path: Xvfb on a display number it picks
// itself (-displayfd), so parallel tests never collide.
#pragma once

#include <sys/types.h>

#include <string>

namespace sonotrace::test_support {

class XvfbServer {
 public:
  // Whether an Xvfb binary is on the PATH.
  static bool Available();

  XvfbServer() = default;
  XvfbServer(const XvfbServer&) = delete;
  XvfbServer& operator=(const XvfbServer&) = delete;
  ~XvfbServer();

  // Starts the server with one 24-bit screen; false with the reason in `error`.
  bool Start(std::string& error, int width = 1600, int height = 1200);
  void Stop();
  // ":N", for DISPLAY.
  std::string display() const;
  // The id of the first visible window named `name` on this server, waiting up to 20 s for
  // it to appear (xdotool); empty when none did.
  std::string FindWindow(const std::string& name) const;

 private:
  pid_t pid_ = -1;
  int display_number_ = -1;
};

}  // namespace sonotrace::test_support
