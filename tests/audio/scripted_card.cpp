/*
 * Answers port accesses from the script in the public fields. Writes change the mixer, reset or
 * DSP state, and later reads report it. Reset and version answers share one queue, which reads
 * empty in order.
 */
#include "audio/scripted_card.h"

namespace sonotrace::test_support {

uint8_t ScriptedCard::ReadPort(uint16_t offset) {
  switch (offset) {
    case 0x05:
      return mixer[mixer_index_];
    case 0x0A: {
      if (output_.empty()) return 0xFF;
      const uint8_t byte = output_.front();
      output_.pop_front();
      return byte;
    }
    // Bit 7 set means busy. With busy_reads_per_byte at 2, two reads after a byte give 0xFF, the
    // third 0x7F.
    case 0x0C:
      if (busy_reads_per_byte < 0) return 0xFF;
      if (busy_left_ > 0) {
        --busy_left_;
        return 0xFF;
      }
      return 0x7F;
    case 0x0E:
      ++ack8_reads;
      // Bit 7 tells whether an answer is waiting; the read also counts as an acknowledgement.
      return output_.empty() ? 0x7F : 0xFF;
    case 0x0F:
      ++ack16_reads;
      return 0xFF;
    default:
      return 0xFF;
  }
}

void ScriptedCard::WritePort(uint16_t offset, uint8_t value) {
  switch (offset) {
    case 0x04:
      mixer_index_ = value;
      break;
    case 0x05:
      mixer[mixer_index_] = value;
      break;
    case 0x06:
      // A reset takes 1, then 0; a lone 0 does nothing.
      if (value == 1) {
        in_reset_ = true;
      } else if (value == 0 && in_reset_) {
        in_reset_ = false;
        ++reset_count;
        output_.clear();
        if (answers_reset) {
          output_.insert(output_.end(), reset_preamble.begin(), reset_preamble.end());
          output_.push_back(0xAA);
        }
      }
      break;
    case 0x0C:
      dsp_bytes.push_back(value);
      busy_left_ = busy_reads_per_byte;
      if (answers_commands && value == 0xE1) {
        output_.push_back(version_major);
        output_.push_back(version_minor);
      }
      break;
    default:
      break;
  }
}

}  // namespace sonotrace::test_support
