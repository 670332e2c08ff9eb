/*
 * Implements the sets as arrays of 32-bit words. The set functions find a pattern's word and bit,
 * and the Program functions apply them to the Catalogue's existing or marked set. Neither layer
 * checks one set against the other.
 */
#include "library/pattern_sets.h"

#include <bit>

#include "program/program.h"

namespace sonotrace {
namespace {

constexpr int kBitsPerWord = 32;

// Pattern 40 is bit 7 of word 1, since 39 = 1 * 32 + 7.
uint32_t BitOf(uint8_t pattern) { return uint32_t{1} << ((pattern - 1) % kBitsPerWord); }
int WordOf(uint8_t pattern) { return (pattern - 1) / kBitsPerWord; }

}  // namespace

bool Contains(const PatternSet& set, uint8_t pattern) {
  // Without this check, 0 would make BitOf shift by -1, which is undefined in C++.
  if (pattern == 0) return false;
  return (set.words[WordOf(pattern)] & BitOf(pattern)) != 0;
}

void Insert(PatternSet& set, uint8_t pattern) {
  if (pattern == 0) return;  // PatternNumbers start at 1; bit 255 is never used
  set.words[WordOf(pattern)] |= BitOf(pattern);
}

void Remove(PatternSet& set, uint8_t pattern) {
  if (pattern == 0) return;
  set.words[WordOf(pattern)] &= ~BitOf(pattern);
}

int Count(const PatternSet& set) {
  int count = 0;
  for (uint32_t word : set.words) count += std::popcount(word);
  return count;
}

uint8_t Lowest(const PatternSet& set) {
  for (int w = 0; w < static_cast<int>(set.words.size()); ++w) {
    if (set.words[w] != 0) {
      // Reverses WordOf and BitOf: word 1 with bit 7 as its lowest set bit gives 32 + 7 + 1 = 40.
      // Words are searched upwards, so the first nonzero one holds the minimum.
      return static_cast<uint8_t>(w * kBitsPerWord + std::countr_zero(set.words[w]) + 1);
    }
  }
  return 0;
}

void AddExisting(Program& program, uint8_t pattern) { Insert(program.catalogue.existing, pattern); }
void RemoveExisting(Program& program, uint8_t pattern) {
  Remove(program.catalogue.existing, pattern);
}
bool IsExisting(const Program& program, uint8_t pattern) {
  return Contains(program.catalogue.existing, pattern);
}
int CountExisting(const Program& program) { return Count(program.catalogue.existing); }

void Mark(Program& program, uint8_t pattern) { Insert(program.catalogue.marked, pattern); }
void Unmark(Program& program, uint8_t pattern) { Remove(program.catalogue.marked, pattern); }
bool IsMarked(const Program& program, uint8_t pattern) {
  return Contains(program.catalogue.marked, pattern);
}
int CountMarked(const Program& program) { return Count(program.catalogue.marked); }

}  // namespace sonotrace
