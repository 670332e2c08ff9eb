/*
 * Tallies messages by their exact text in a map and writes a message to the sink only when it
 * first enters the map.
 */
#include "platform/core/debug_log.h"

#include <cstdio>

namespace sonotrace::platform {

void DebugLog::Report(const std::string& message) {
  auto it = messages_.find(message);
  if (it != messages_.end()) {
    ++it->second;
    return;
  }
  // The lookup comes first, so known messages are still counted when the map is full.
  if (messages_.size() >= kMaxDistinctMessages) {
    ++overflow_;
    return;
  }
  messages_.emplace(message, 1);
  if (sink_ != nullptr) *sink_ << "machine: " << message << '\n';
}

uint64_t DebugLog::Count(const std::string& message) const {
  auto it = messages_.find(message);
  return it == messages_.end() ? 0 : it->second;
}

uint64_t DebugLog::CountContaining(const std::string& fragment) const {
  uint64_t total = 0;
  for (const auto& [message, count] : messages_) {
    if (message.find(fragment) != std::string::npos) total += count;
  }
  return total;
}

std::string Hex(uint32_t value) {
  // The longest result, 0xFFFFFFFF, takes 11 bytes with its terminator.
  char text[16];
  std::snprintf(text, sizeof text, "0x%X", value);
  return text;
}

}  // namespace sonotrace::platform
