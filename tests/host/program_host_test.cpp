// The host's one way to run the program: the batch key rule.
#include "host/run/program_host.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "platform/bios/key_codes.h"
#include "support/test_machine.h"
#include "ui/keyboard.h"

namespace sonotrace::host {
namespace {

platform::AssembledPcConfig VirtualPc() {
  platform::AssembledPcConfig config;
  config.machine = test_support::TestMachineConfig();
  return config;
}

// The keys a body sees, one wait after another.
std::vector<uint16_t> KeysOfTwoWaits(ProgramHost& host) {
  std::vector<uint16_t> keys;
  // keys is filled by reference while RunBody runs the body, then returned.
  host.RunBody([&keys](platform::Pc& pc) {
    Program program(pc);
    for (int i = 0; i < 2; ++i) {
      std::optional<uint16_t> key;
      while (!(key = pc.PeekKey())) pc.Idle();
      keys.push_back(*key);
      // Without clearing the peeked key here, the second wait would see it again and show nothing
      // about a second answer.
      EmptyKeyboardBuffer(program);
    }
    pc.Terminate(0);
  });
  return keys;
}

TEST(BatchKeyRule, AnswersEveryWaitButNeverPushesATypedKeyAside) {
  ProgramHost host(VirtualPc());
  host.AnswerKeyWaits(true);
  constexpr uint16_t kLetterA = 0x1E61;
  // Pressed before the body starts, so the first wait finds it and returns it instead of Enter;
  // nothing is typed for the second wait, which gets Enter.
  host.machine().KeyPressed(kLetterA);
  EXPECT_EQ(KeysOfTwoWaits(host), (std::vector<uint16_t>{kLetterA, platform::keys::kEnter}));
}

// No AnswerKeyWaits call and no typed key here, so both Enters come from what ForLibraryCommand
// set up.
TEST(BatchKeyRule, LibraryCommandsAnswerKeyWaits) {
  test_support::TempDirectory directory;
  HostOptions options;
  options.directory = directory.path();
  auto host = ProgramHost::ForLibraryCommand(options, platform::TimeMode::kVirtual);
  EXPECT_TRUE(host->answers_key_waits());
  EXPECT_EQ(KeysOfTwoWaits(*host),
            (std::vector<uint16_t>{platform::keys::kEnter, platform::keys::kEnter}));
}

}  // namespace
}  // namespace sonotrace::host
