// A Program on a FakePc, with helpers for host files and for the ways the program ends.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/pc.h"
#include "program/program.h"
#include "screens/coincidence_recorder.h"
#include "screens/exits.h"
#include "support/call_log.h"
#include "support/fake_pc.h"

namespace sonotrace::test_support {

class ProgramTest : public ::testing::Test {
 protected:
  static constexpr uint16_t kEnterKey = 0x1C0D;

  // Logged port writes: the timer's mode byte (0x36: the BIOS rate again), the DSP reset
  // that ends StopCard, and the mixer's register index of RestoreMixer.
  static constexpr uint16_t kPitControlPort = 0x43;
  static constexpr uint16_t kDspResetPort = 0x226;
  static constexpr uint16_t kMixerIndexPort = 0x224;

  ProgramTest() {
    InstallExitRoutines(program);
    InstallCoincidenceRecorder(program);
    // A user who answers every "Press any key" at once.
    pc.interrupt_point = [this] {
      if (program.screen.waiting_for_key == 1 && !pc.PeekKey()) pc.PressKey(kEnterKey);
    };
    CallLog().clear();
    pc.logged_ports = {kPitControlPort, kDspResetPort, kMixerIndexPort};
  }

  // The keyboard layer's stand-ins log their calls; sequences are compared without them, so
  // they hold as well with the real operations (whose effects the tests check instead).
  static bool IsStandinCall(const std::string& call) {
    return call == "WaitForKey" || call == "EmptyKeyboardBuffer";
  }
  static std::vector<std::string> WithoutStandinCalls(const std::vector<std::string>& calls) {
    std::vector<std::string> kept;
    for (const std::string& call : calls) {
      if (!IsStandinCall(call)) kept.push_back(call);
    }
    return kept;
  }

  static std::vector<std::string> StopCardCalls() { return {"out 226 01", "out 226 00"}; }
  // Mixer registers 0x04..0x46 written back in order.
  static std::vector<std::string> RestoreMixerCalls() {
    std::vector<std::string> calls;
    for (int index = 0x04; index <= 0x46; ++index) {
      char call[16];
      std::snprintf(call, sizeof call, "out 224 %02X", index);
      calls.push_back(call);
    }
    return calls;
  }

  // The host path of a DOS path of the program.
  std::filesystem::path Host(std::string_view dos_path) const {
    std::string relative(dos_path);
    for (char& c : relative) {
      if (c == '\\') c = '/';
    }
    return pc.directory() / relative;
  }
  void WriteHostFile(std::string_view dos_path, const std::vector<uint8_t>& bytes) const {
    const std::filesystem::path path = Host(dos_path);
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
  }
  std::vector<uint8_t> ReadHostFile(std::string_view dos_path) const {
    std::ifstream in(Host(dos_path), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  bool HostExists(std::string_view dos_path) const {
    return std::filesystem::exists(Host(dos_path));
  }

  // Runs `action`; the exit code when it ended the program, nothing when it returned.
  static std::optional<uint8_t> ExitCodeOf(const std::function<void()>& action) {
    try {
      action();
    } catch (const platform::ProgramTermination& termination) {
      return termination.exit_code;
    }
    return std::nullopt;
  }

  // The calls of FileErrorExit, in order, from the first of them to the end of the program.
  static std::vector<std::string> FileErrorExitCalls(uint8_t vector) {
    char set_vector[24];
    std::snprintf(set_vector, sizeof set_vector, "SetVector %02X cli", vector);
    std::vector<std::string> calls = StopCardCalls();
    for (const char* call : {"out 43 36", "SetVideoMode 03"}) calls.push_back(call);
    for (const std::string& call : RestoreMixerCalls()) calls.push_back(call);
    calls.push_back(set_vector);
    calls.push_back("Terminate 0");
    return calls;
  }

  // Expects `action` to end the program through FileErrorExit: exit code 0, the message on
  // the text screen, and the exit's sequence at the end of the CallLog.
  void ExpectFileErrorExit(const std::function<void()>& action) {
    CallLog().clear();
    pc.PressKey(kEnterKey);  // the key that ends the wait after the message
    EXPECT_EQ(std::optional<uint8_t>(0), ExitCodeOf(action));
    EXPECT_EQ("*** File I/O Error - Disk full or Write-Protected ! ***", pc.TextAt(12, 12, 55));
    EXPECT_EQ(12, pc.AttributeAt(12, 12));
    EXPECT_EQ("Press any key", pc.TextAt(14, 33, 13));
    EXPECT_EQ(15, pc.AttributeAt(14, 33));
    std::vector<std::string> calls;
    for (const std::string& call : CallLog()) {
      if (call.rfind("MouseSetEventHandler", 0) != 0 && !IsStandinCall(call)) calls.push_back(call);
    }
    const std::vector<std::string> expected = FileErrorExitCalls(program.hardware.irq_vector);
    ASSERT_GE(calls.size(), expected.size());
    EXPECT_EQ(expected, std::vector<std::string>(calls.end() - expected.size(), calls.end()));
    EXPECT_EQ(0u, pc.dos().OpenHandleCount());  // DOS closed what the failure left open
    EXPECT_EQ(pc.ReadWord(platform::kBiosKeyboardHead), pc.ReadWord(platform::kBiosKeyboardTail));
  }

  FakePc pc;
  Program program{pc};
};

}  // namespace sonotrace::test_support
