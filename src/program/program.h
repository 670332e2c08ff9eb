// The program's records, one of each for the whole run, and the PC it runs on. Every
// operation of the program takes this context; the records are the module-level data the
// subsystems share. Large buffers live in conventional memory (memory_map.h).
#pragma once

#include <cstdint>
#include <memory>

#include "platform/pc.h"
#include "program/capture_state.h"
#include "program/card_status.h"
#include "program/catalogue.h"
#include "program/coincidence_recorder.h"
#include "program/comparison_state.h"
#include "program/conditioning_state.h"
#include "program/exits.h"
#include "program/hardware_config.h"
#include "program/program_observer.h"
#include "program/screen_state.h"
#include "program/settings.h"
#include "program/steps_ahead.h"
#include "program/timing_state.h"

namespace sonotrace {

// Code addresses of the program's handlers, given by the PC once at start.
struct HandlerAddresses {
  platform::FarPointer monitor_capture;
  platform::FarPointer compare_capture;
  platform::FarPointer transfer;
};

struct Program {
  explicit Program(platform::Pc& pc_in) : pc(pc_in) {}
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  platform::Pc& pc;
  Settings settings;
  HardwareConfig hardware;
  MixerSnapshot mixer_snapshot{};
  platform::FarPointer saved_card_vector;
  CaptureState capture;
  CardStatus card_status;
  Catalogue catalogue;
  ConditioningState conditioning;
  ComparisonState comparison;
  TimingState timing;
  ScreenState screen;
  HandlerAddresses handlers;
  // Set by the host for reports; null when nobody watches.
  ProgramObserver* observer = nullptr;
  // The ways out that need the layers above the subsystems; installed by start-up.
  ExitRoutines exits;
  // What a new coincidence sets going; installed by start-up (nothing without it).
  CoincidenceRecorder record_coincidence = nullptr;
  // Steps of a read input computed ahead by the engine; empty until its first comparison step.
  std::unique_ptr<StepsAhead> steps_ahead;
};

}  // namespace sonotrace
