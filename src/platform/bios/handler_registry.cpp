/*
 * Maps far pointers to callable handlers, so that an address read from a vector can be turned back
 * into code.
 */
#include "platform/bios/handler_registry.h"

#include <stdexcept>
#include <utility>

namespace sonotrace::platform {

HandlerRegistry::HandlerRegistry(uint16_t program_code_segment)
    : program_code_segment_(program_code_segment) {}

FarPointer HandlerRegistry::RegisterProgramHandler(InterruptHandler handler) {
  // The offset is kept in 32 bits so that running out shows: after the last address, 0xFFF0, it
  // becomes 0x10000 instead of wrapping to 0.
  if (next_program_offset_ > 0xFFFF) {
    throw std::length_error("no room left for another interrupt handler");
  }
  const FarPointer address{program_code_segment_, static_cast<uint16_t>(next_program_offset_)};
  next_program_offset_ += kHandlerSpacingBytes;
  Place(address, std::move(handler));
  return address;
}

void HandlerRegistry::Place(FarPointer address, InterruptHandler handler) {
  // Placing at an occupied address replaces its handler.
  handlers_[Key(address)] = std::move(handler);
}

const InterruptHandler* HandlerRegistry::Find(FarPointer address) const {
  auto it = handlers_.find(Key(address));
  return it == handlers_.end() ? nullptr : &it->second;
}

}  // namespace sonotrace::platform
