/*
 * Queues key words in a ring held in the machine's memory, not in the object. Push, Peek, Pop and
 * size start with ReadPointers, which loads head and tail and resets both when either is unusable.
 * After that Push moves only the tail and Pop only the head.
 */
#include "platform/bios/keyboard_buffer.h"

#include "platform/bios/bios_data_area.h"

namespace sonotrace::platform {

namespace {
constexpr uint16_t kStart = BiosDataArea::kKeyboardBufferStart;
constexpr uint16_t kEnd = BiosDataArea::kKeyboardBufferEnd;
constexpr uint32_t kBase = BiosDataArea::kSegmentBase;

bool Valid(uint16_t pointer) { return pointer >= kStart && pointer < kEnd && pointer % 2 == 0; }
}  // namespace

KeyboardBuffer::KeyboardBuffer(PhysicalMemory& memory) : memory_(memory) {}

uint16_t KeyboardBuffer::Next(uint16_t pointer) {
  pointer = static_cast<uint16_t>(pointer + 2);
  return pointer >= kEnd ? kStart : pointer;
}

bool KeyboardBuffer::ReadPointers(uint16_t& head, uint16_t& tail) {
  head = memory_.ReadWord(kBiosKeyboardHead);
  tail = memory_.ReadWord(kBiosKeyboardTail);
  if (Valid(head) && Valid(tail)) return true;
  memory_.WriteWord(kBiosKeyboardHead, kStart);
  memory_.WriteWord(kBiosKeyboardTail, kStart);
  head = tail = kStart;
  return false;
}

bool KeyboardBuffer::Push(uint16_t bios_key) {
  uint16_t head = 0;
  uint16_t tail = 0;
  // The result can be ignored: after a reset head and tail are equal, so the key goes into an
  // empty ring.
  ReadPointers(head, tail);
  const uint16_t next = Next(tail);
  if (next == head) return false;
  memory_.WriteWord(kBase + tail, bios_key);
  memory_.WriteWord(kBiosKeyboardTail, next);
  return true;
}

std::optional<uint16_t> KeyboardBuffer::Peek() {
  uint16_t head = 0;
  uint16_t tail = 0;
  if (!ReadPointers(head, tail) || head == tail) return std::nullopt;
  return memory_.ReadWord(kBase + head);
}

std::optional<uint16_t> KeyboardBuffer::Pop() {
  uint16_t head = 0;
  uint16_t tail = 0;
  if (!ReadPointers(head, tail) || head == tail) return std::nullopt;
  const uint16_t key = memory_.ReadWord(kBase + head);
  memory_.WriteWord(kBiosKeyboardHead, Next(head));
  return key;
}

int KeyboardBuffer::size() {
  uint16_t head = 0;
  uint16_t tail = 0;
  ReadPointers(head, tail);
  // Adding the ring length keeps the sum positive when the tail has wrapped: head 0x3C and tail
  // 0x20 give (0x20 - 0x3C + 0x20) % 0x20 = 4 bytes, so 2 keys.
  return ((tail - head + (kEnd - kStart)) % (kEnd - kStart)) / 2;
}

}  // namespace sonotrace::platform
