/*
 * Turns the kept fault flags into texts packed from the front; the no-input text follows
 * input_lost, not the passing no_input.
 */
#include "program/card_status.h"

namespace sonotrace {

std::array<std::string_view, 3> CardFaultTexts(const CardStatus& status) {
  std::array<std::string_view, 3> texts{};
  std::size_t count = 0;
  if (status.dsp_no_answer != 0) texts[count++] = kDspNoAnswerText;
  if (status.input_lost != 0) texts[count++] = kNoInputText;
  if (status.transfer_unfinished != 0) texts[count++] = kTransferUnfinishedText;
  return texts;
}

}  // namespace sonotrace
