// What the program noticed of a sound card that stopped answering. The waits for the card
// are bounded; when a bound passes, the wait gives up, sets its flag here and returns, so
// the screen can say so and the exit text can name it.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace sonotrace {

inline constexpr std::string_view kDspNoAnswerText = "no answer from the sound card's DSP";
inline constexpr std::string_view kNoInputText = "no input from the sound card";
inline constexpr std::string_view kTransferUnfinishedText =
    "the sound card did not finish its transfer";

struct CardStatus {
  uint8_t dsp_no_answer = 0;        // 1 once a DSP read or write wait ran out (kept)
  uint8_t no_input = 0;             // 1 while capture blocks have stopped coming
  uint8_t input_lost = 0;           // 1 once any wait for a capture block ran out (kept)
  uint8_t transfer_unfinished = 0;  // 1 once a wait for a transfer's end ran out (kept)
};

// The texts of the faults seen, in the order above; unused entries are empty.
std::array<std::string_view, 3> CardFaultTexts(const CardStatus& status);

}  // namespace sonotrace
