// The card's ports are numbered from the base port that start-up detected.
#pragma once

#include <cstdint>

#include "program/program.h"

namespace sonotrace {

inline uint16_t Port(const Program& program, uint16_t offset) {
  return static_cast<uint16_t>(program.hardware.base_port + offset);
}

}  // namespace sonotrace
