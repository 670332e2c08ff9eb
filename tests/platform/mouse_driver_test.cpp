// The mouse driver: reset, the show/hide counter, position, shape and the event handler
// called at interrupt time.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "support/test_machine.h"

namespace sonotrace::platform {
namespace {

using test_support::TestMachine;
using test_support::TestMachineConfig;

// One recorded handler call. The flag is sampled inside the handler, and the defaulted == lets a
// whole sequence be compared at once.
struct Call {
  uint16_t events, buttons, x, y;
  bool interrupts_enabled;
  friend bool operator==(const Call&, const Call&) = default;
};

class Mouse : public ::testing::Test {
 protected:
  // The handler captures the fixture and appends to its list, so a test reads calls after the
  // machine has had its chance to deliver.
  void Install(uint16_t mask) {
    m.MouseSetEventHandler(mask, [this](uint16_t e, uint16_t b, uint16_t x, uint16_t y) {
      calls.push_back(Call{e, b, x, y, m.InterruptsEnabled()});
    });
  }
  // Declared before m, which binds to the machine inside it.
  TestMachine tm;
  Machine& m = tm.machine();
  std::vector<Call> calls;
};

TEST_F(Mouse, ResetAnswersAndHidesThePointer) {
  EXPECT_EQ(m.MouseReset(), 0xFFFF);
  EXPECT_FALSE(m.mouse_pointer().visible);
  EXPECT_EQ(m.mouse().show_counter(), -1);
  m.MouseShow();
  EXPECT_TRUE(m.mouse_pointer().visible);
  m.MouseShow();  // never above 0
  // The counter goes -1, 0, 0, -1 over the reset, two shows and this hide. Without the cap the
  // second show would give 1, and one hide would leave the pointer visible.
  m.MouseHide();
  EXPECT_FALSE(m.mouse_pointer().visible);
  m.MouseHide();
  m.MouseShow();
  EXPECT_FALSE(m.mouse_pointer().visible) << "two hides need two shows";
  m.MouseShow();
  EXPECT_TRUE(m.mouse_pointer().visible);
}

TEST(MouseAbsent, ResetGivesZeroAndNothingHappens) {
  MachineConfig config = TestMachineConfig();
  config.mouse_present = false;
  TestMachine tm(config);
  Machine& m = tm.machine();
  EXPECT_EQ(m.MouseReset(), 0);
  int calls = 0;
  m.MouseSetEventHandler(3, [&](uint16_t, uint16_t, uint16_t, uint16_t) { ++calls; });
  m.MouseShow();
  m.MouseState(10, 10, 1);
  m.Idle();
  EXPECT_EQ(calls, 0);
  EXPECT_FALSE(m.mouse_pointer().visible);
}

TEST_F(Mouse, HandlerGetsMaskedEventsAtInterruptTime) {
  m.MouseReset();
  Install(kMouseMoved | kMouseLeftPressed);
  m.MouseState(100, 50, 0);
  m.MouseState(100, 50, 1);   // press
  m.MouseState(100, 50, 0);   // release: not in the mask
  m.MouseState(700, 900, 2);  // off screen, right press: moved only
  m.Idle();
  // Four reports give three calls. The mask filters events but not the buttons argument: the right
  // press still shows as 2 in a call that reports movement only. The position 700, 900 arrives
  // clamped to 639, 479.
  EXPECT_EQ(calls, (std::vector<Call>{{kMouseMoved, 0, 100, 50, false},
                                      {kMouseLeftPressed, 1, 100, 50, false},
                                      {kMouseMoved, 2, 639, 479, false}}));
  EXPECT_TRUE(m.InterruptsEnabled());
  EXPECT_EQ(m.mouse_pointer().x, 639);
}

TEST_F(Mouse, NoEventsWhileInterruptsAreOff) {
  m.MouseReset();
  Install(kMouseLeftPressed);
  m.DisableInterrupts();
  m.MouseState(320, 240, 1);
  m.Idle();
  EXPECT_TRUE(calls.empty());
  // The press made while interrupts were off is kept, and enabling them delivers it without
  // another Idle.
  m.EnableInterrupts();
  EXPECT_EQ(calls.size(), 1u);
}

TEST_F(Mouse, MaskZeroRemovesTheHandler) {
  m.MouseReset();
  Install(kMouseLeftPressed);
  m.MouseSetEventHandler(0, nullptr);
  m.MouseState(1, 1, 1);
  m.Idle();
  EXPECT_TRUE(calls.empty());
}

TEST_F(Mouse, HandlerMayMoveThePointerWithoutAnEvent) {
  // The keep-out area: the handler moves the pointer out, and that move is no new event.
  m.MouseReset();
  m.MouseSetEventHandler(kMouseMoved, [&](uint16_t e, uint16_t b, uint16_t x, uint16_t y) {
    calls.push_back(Call{e, b, x, y, false});
    if (y < 276) m.MouseSetPosition(x, 276);
  });
  m.MouseState(100, 100, 0);
  m.Idle();
  // A second round gives an event from the handler's own move the chance to appear; the count must
  // stay 1.
  m.Idle();
  EXPECT_EQ(calls.size(), 1u);
  EXPECT_EQ(m.mouse_pointer().y, 276);
  // The report is compared with the pointer's present place, 100, 276, not with the last report,
  // so the same 100, 100 counts as movement.
  m.MouseState(100, 100, 0);  // the host still reports the old place: a move again
  m.Idle();
  EXPECT_EQ(calls.size(), 2u);
}

TEST_F(Mouse, ShapeAndPositionReachThePointerOverlay) {
  m.MouseReset();
  std::array<uint16_t, 32> masks{};
  // One word is marked in each half of the array, so a lost or swapped half would show in the
  // comparison.
  masks[0] = 0x0FFF;
  masks[16] = 0xF000;
  m.MouseSetGraphicsPointer(0, 0, masks);
  m.MouseSetPosition(1000, 12);
  EXPECT_EQ(m.mouse_pointer().masks, masks);
  EXPECT_EQ(m.mouse_pointer().x, 639);
  EXPECT_EQ(m.mouse_pointer().y, 12);
  EXPECT_EQ(m.mouse_pointer().hot_x, 0);
}

}  // namespace
}  // namespace sonotrace::platform
