/*
 * Splits a command line in one pass, with plain, quoted and escaped pieces all appended to the
 * same word, so neighbours join: a'b c'"d" gives the single word ab cd. The caller gets at least
 * one word, or nullopt with `error` filled in; on success `error` is left untouched.
 */
#include "host/integrations/event_hook/command_words.h"

namespace sonotrace::host::integrations {

std::optional<std::vector<std::string>> SplitCommandWords(std::string_view command,
                                                          std::string& error) {
  std::vector<std::string> words;
  std::string word;
  bool in_word = false;  // an empty pair of quotes is a word too
  std::size_t at = 0;
  while (at < command.size()) {
    const char c = command[at++];
    if (c == ' ' || c == '\t' || c == '\n') {
      if (in_word) words.push_back(std::move(word));
      // A moved-from string has an unspecified value, so it must be emptied before the next word
      // is collected.
      word.clear();
      in_word = false;
      continue;
    }
    in_word = true;
    if (c == '\'') {
      const std::size_t close = command.find('\'', at);
      if (close == std::string_view::npos) {
        error = "a single quote is not closed";
        return std::nullopt;
      }
      word.append(command.substr(at, close - at));
      at = close + 1;
    } else if (c == '"') {
      for (;;) {
        if (at == command.size()) {
          error = "a double quote is not closed";
          return std::nullopt;
        }
        const char inner = command[at++];
        if (inner == '"') break;
        // Before any other character the backslash stays in the word: "\n" gives a backslash and
        // an n.
        if (inner == '\\' && at < command.size() && (command[at] == '"' || command[at] == '\\')) {
          word.push_back(command[at++]);
        } else {
          word.push_back(inner);
        }
      }
    } else if (c == '\\') {
      if (at == command.size()) {
        error = "a backslash ends the command";
        return std::nullopt;
      }
      word.push_back(command[at++]);
    } else {
      word.push_back(c);
    }
  }
  // The last word may have no blank after it to push it.
  if (in_word) words.push_back(std::move(word));
  if (words.empty()) {
    error = "the command is empty";
    return std::nullopt;
  }
  return words;
}

}  // namespace sonotrace::host::integrations
