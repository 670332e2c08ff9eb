// A program on the recording PC with a scripted card at its base port.
#pragma once

#include <cstdint>

#include "audio/scripted_card.h"
#include "program/program.h"
#include "support/recording_pc.h"

namespace sonotrace::test_support {

struct CardFixture {
  explicit CardFixture(uint16_t base_port = 0x220) {
    pc.Attach(base_port, 16, card);
    program.hardware.base_port = base_port;
  }
  RecordingPc pc;
  ScriptedCard card;
  Program program{pc};
};

}  // namespace sonotrace::test_support
