// The ExistingSet and the MarkedSet: 256-bit sets of PatternNumbers, n held in bit n-1.
// Mark and Unmark change one bit only; the limit of 12 marks is kept by their callers
// (LoadCatalogueEntry and the menu).
#pragma once

#include <cstdint>

#include "program/catalogue.h"

namespace sonotrace {

struct Program;

inline constexpr int kMaxMarked = 12;

// Bit operations on one set (pattern 1..255).
bool Contains(const PatternSet& set, uint8_t pattern);
void Insert(PatternSet& set, uint8_t pattern);
void Remove(PatternSet& set, uint8_t pattern);
int Count(const PatternSet& set);
// The lowest member, or 0 when the set is empty.
uint8_t Lowest(const PatternSet& set);

void AddExisting(Program& program, uint8_t pattern);
void RemoveExisting(Program& program, uint8_t pattern);
bool IsExisting(const Program& program, uint8_t pattern);
int CountExisting(const Program& program);  // 0..255

void Mark(Program& program, uint8_t pattern);
void Unmark(Program& program, uint8_t pattern);
bool IsMarked(const Program& program, uint8_t pattern);
int CountMarked(const Program& program);  // 0..12

}  // namespace sonotrace
