/*
 * Raises real signals to check that the first becomes a quit request, handed out once, and that a
 * second kills the process.
 */
#include "host/run/signals.h"

#include <gtest/gtest.h>
#include <signal.h>

namespace sonotrace::host {
namespace {

TEST(Signals, InterruptAndTerminateBecomeOneQuitRequest) {
  for (const int signal_number : {SIGINT, SIGTERM}) {
    // Installed again for each signal, since a second one after a single install ends the process.
    InstallSignalHandlers();
    EXPECT_FALSE(TakeSignalQuit());
    ASSERT_EQ(raise(signal_number), 0);  // the process lives on
    EXPECT_TRUE(TakeSignalQuit()) << signal_number;
    EXPECT_FALSE(TakeSignalQuit()) << "taken once";
  }
}

// Taking the request does not re-arm the handler.
TEST(SignalsDeathTest, SecondSignalEndsTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        InstallSignalHandlers();
        raise(SIGINT);
        TakeSignalQuit();
        raise(SIGTERM);
      },
      ::testing::KilledBySignal(SIGTERM), "");
}

}  // namespace
}  // namespace sonotrace::host
