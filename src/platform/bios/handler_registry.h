// Code addresses for interrupt handlers. A vector holds a far pointer; here each address a
// handler was given leads back to the code that runs. The program's handlers get addresses
// in a code segment of their own, 16 bytes apart; the BIOS's handlers get fixed addresses in
// its ROM segment.
#pragma once

#include <cstdint>
#include <map>

#include "platform/pc.h"

namespace sonotrace::platform {

class HandlerRegistry {
 public:
  static constexpr uint16_t kHandlerSpacingBytes = 16;

  explicit HandlerRegistry(uint16_t program_code_segment);

  // A new address for a program handler. Throws std::length_error when the code segment is
  // full (4,096 handlers).
  FarPointer RegisterProgramHandler(InterruptHandler handler);
  // Places a handler at a fixed address (the BIOS's).
  void Place(FarPointer address, InterruptHandler handler);
  // The code at `address`, or nullptr when nothing was placed there.
  const InterruptHandler* Find(FarPointer address) const;

 private:
  static uint32_t Key(FarPointer address) {
    return (static_cast<uint32_t>(address.segment) << 16) | address.offset;
  }
  uint16_t program_code_segment_ = 0;
  uint32_t next_program_offset_ = 0;
  std::map<uint32_t, InterruptHandler> handlers_;
};

}  // namespace sonotrace::platform
