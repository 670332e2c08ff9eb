#include "screens/remark_editor.h"

#include <optional>

#include "library/pattern_file.h"
#include "library/pattern_sets.h"
#include "program/key_words.h"
#include "screens/main_screen.h"
#include "ui/keyboard.h"
#include "ui/mouse.h"
#include "ui/text.h"

namespace sonotrace {

// clang-format off
const std::array<uint8_t, 95> kCyrillicMap = {
    0x20, 0x21, 0x9D, 0xFC, 0x3B, 0x25, 0x3F, 0xED,  // 20..27:   ! Э № ; % ? э
    0x28, 0x29, 0x2A, 0x2B, 0xA1, 0x2D, 0xEE, 0x2E,  // 28..2F: ( ) * + б - ю .
    0x30, 0x31, 0x32, 0x33, 0x34, 0x35, 0x36, 0x37,  // 30..37: 0 1 2 3 4 5 6 7
    0x38, 0x39, 0x86, 0xA6, 0x81, 0x3D, 0x9E, 0x2C,  // 38..3F: 8 9 Ж ж Б = Ю ,
    0x22, 0x94, 0x88, 0x91, 0x82, 0x93, 0x80, 0x8F,  // 40..47: " Ф И С В У А П
    0x90, 0x98, 0x8E, 0x8B, 0x84, 0x9C, 0x92, 0x99,  // 48..4F: Р Ш О Л Д Ь Т Щ
    0x87, 0x89, 0x8A, 0x9B, 0x85, 0x83, 0x8C, 0x96,  // 50..57: З Й К Ы Е Г М Ц
    0x97, 0x8D, 0x9F, 0xE5, 0x5C, 0xEA, 0x3A, 0x5F,  // 58..5F: Ч Н Я х \ ъ : _
    0xF1, 0xE4, 0xA8, 0xE1, 0xA2, 0xE3, 0xA0, 0xAF,  // 60..67: ё ф и с в у а п
    0xE0, 0xE8, 0xAE, 0xAB, 0xA4, 0xEC, 0xE2, 0xE9,  // 68..6F: р ш о л д ь т щ
    0xA7, 0xA9, 0xAA, 0xEB, 0xA5, 0xA3, 0xAC, 0xE6,  // 70..77: з й к ы е г м ц
    0xE7, 0xAD, 0xEF, 0x95, 0x2F, 0x9A, 0xF0,        // 78..7E: ч н я Х / Ъ Ё
};
// clang-format on

namespace {

constexpr uint8_t kFullBlock = 0xDB;
constexpr uint8_t kBackspace = 0x08;

// The key typed while the editor waits; nothing once a left click (or a host quit request)
// has ended the editing.
std::optional<uint16_t> NextKey(Program& program) {
  for (;;) {
    if (program.screen.waiting_for_key == 0 || program.pc.QuitRequested()) return std::nullopt;
    if (const std::optional<uint16_t> key = program.pc.PeekKey()) {
      EmptyKeyboardBuffer(program);
      return key;
    }
    program.pc.Idle();
  }
}

}  // namespace

uint8_t CyrillicMap(uint8_t character, uint8_t cyrillic_mode) {
  if (cyrillic_mode == 0 || character < 0x20 || character >= 0x7F) return character;
  return kCyrillicMap[character - 0x20u];
}

void ShowKeyboardMode(Program& program) {
  WriteText(program, kKeyboardModeRow, kKeyboardModeColumn, kColourGrey, "LAT/RUS {F9}");
  WriteText(program, kKeyboardModeRow, kKeyboardModeColumn + 9, kColourYellow, "F9");
  if (program.screen.cyrillic_mode == 0) {
    WriteText(program, kKeyboardModeRow, kKeyboardModeColumn, kColourWhite, "LAT");
  } else {
    WriteText(program, kKeyboardModeRow, kKeyboardModeColumn + 4, kColourWhite, "RUS");
  }
}

void InvertCursorCell(Program& program) {
  program.pc.WriteCharacter(kFullBlock, kColourHighlight, 1);
}

void EditRemark(Program& program, uint8_t table_row) {
  const uint8_t pattern = static_cast<uint8_t>(program.catalogue.list_top + table_row);
  Remark& remark = program.catalogue.remarks[pattern - 1];
  HidePointer(program);
  ShowKeyboardMode(program);
  program.pc.SetCursor(static_cast<uint8_t>(kRemarkFirstRow + table_row), kRemarkColumn);
  for (uint8_t i = 0; i < remark.length; ++i) PutCharYellow(program, remark.chars[i]);
  program.screen.waiting_for_key = 1;  // from now on a left click ends the editing

  bool cursor_drawn = false;
  for (;;) {
    if (!cursor_drawn) {
      InvertCursorCell(program);
      cursor_drawn = true;
    }
    const std::optional<uint16_t> key = NextKey(program);
    if (!key) break;
    const uint8_t character = keys::Character(*key);
    const uint8_t scan = keys::ScanCode(*key);
    if (character == 0) {
      if (scan == keys::kScanF9) {
        program.screen.cyrillic_mode ^= 1;
        ShowKeyboardMode(program);
      }
    } else if (character >= 0x20) {
      if (remark.length == kRemarkChars) continue;
      const uint8_t stored = CyrillicMap(character, program.screen.cyrillic_mode);
      remark.chars[remark.length] = stored;
      InvertCursorCell(program);
      PutCharYellow(program, stored);
      ++remark.length;
      cursor_drawn = false;
    } else if (character == keys::kCharEnter && scan == keys::kScanEnter) {
      break;
    } else if (scan == keys::kScanBackspace) {
      if (remark.length == 0) continue;
      --remark.length;
      remark.chars[remark.length] = 0;
      InvertCursorCell(program);
      for (const uint8_t c : {kBackspace, static_cast<uint8_t>(' '), kBackspace}) {
        PutCharYellow(program, c);
      }
      cursor_drawn = false;
    }
  }

  program.screen.waiting_for_key = 0;
  InvertCursorCell(program);
  WriteText(program, kKeyboardModeRow, kKeyboardModeColumn, kColourGrey, "            ");
  if (IsExisting(program, pattern)) RewriteRemark(program, pattern);
  ShowPointer(program);
  DrawPatternTable(program);
  program.capture.pending_key = 0;
}

}  // namespace sonotrace
