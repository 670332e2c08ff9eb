// Where the virtual PC reports what it does not model: an unmapped port, an unsupported
// command or register. Each distinct message is kept once with a count, so that a program
// polling an absent port cannot flood it; the first occurrence goes to the sink, if any.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <ostream>
#include <string>

namespace sonotrace::platform {

class DebugLog {
 public:
  // Distinct messages kept; later new ones only count into overflow().
  static constexpr std::size_t kMaxDistinctMessages = 1024;

  void Report(const std::string& message);
  // Where first occurrences are written (nullptr: kept only).
  void SetSink(std::ostream* sink) { sink_ = sink; }

  // How often `message` was reported.
  uint64_t Count(const std::string& message) const;
  // Messages containing `fragment`, counted with repetitions.
  uint64_t CountContaining(const std::string& fragment) const;
  const std::map<std::string, uint64_t>& messages() const { return messages_; }
  uint64_t overflow() const { return overflow_; }

 private:
  std::map<std::string, uint64_t> messages_;
  uint64_t overflow_ = 0;
  std::ostream* sink_ = nullptr;
};

// "0x3da" style hexadecimal for log messages.
std::string Hex(uint32_t value);

}  // namespace sonotrace::platform
