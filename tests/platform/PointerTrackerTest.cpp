// The browser's touches and mouse as the scene's presses: pointer ids, drawable-pixel
// positions, and the presses that must not happen (ghost moves and ups, a second down).
#include <gtest/gtest.h>

#include <vector>

#include "core/Input.h"
#include "platform/PointerTracker.h"
#include "support/TestScene.h"

namespace ng {
namespace {

using testing_support::TestScene;

struct Seen {
  PointerPhase phase;
  float x, y;
  int id;
};

bool operator==(const Seen& a, const Seen& b) { return a.phase == b.phase && a.x == b.x && a.y == b.y && a.id == b.id; }
std::ostream& operator<<(std::ostream& os, const Seen& s) {
  return os << "{" << static_cast<int>(s.phase) << " " << s.x << "," << s.y << " #" << s.id << "}";
}

// A phone at pixel ratio 2: 390x844 CSS pixels, 780x1688 drawable. What the scene's input
// delivers, through its UI routers (presses, then moves of held pointers).
class PointerTrackerTest : public testing::Test {
 protected:
  void SetUp() override {
    pointers.SetSizes(390, 844, 780, 1688);
    input().SetUiRouter([this](const PointerEvent& e) {
      seen.push_back({e.phase, e.position.x, e.position.y, e.pointerId});
      return true;
    });
    input().SetUiMoveRouter([this](const PointerEvent& e) {
      seen.push_back({e.phase, e.position.x, e.position.y, e.pointerId});
      return true;
    });
  }
  InputSystem& input() { return scene.scene().System<InputSystem>(); }
  std::vector<Seen> Deliver() {
    scene.Step();
    std::vector<Seen> out;
    out.swap(seen);
    return out;
  }

  TestScene scene;
  PointerTracker pointers;
  std::vector<Seen> seen;
};

TEST_F(PointerTrackerTest, EachTouchIsItsOwnPointerInDrawablePixels) {
  using P = PointerPhase;
  pointers.TouchStart(907, 100, 200, input());  // the browser's identifiers are arbitrary
  pointers.TouchStart(3, 10.5f, 20, input());
  pointers.TouchMove(907, 110, 210, input());
  pointers.TouchEnd(907, 120, 220, input());
  pointers.TouchStart(55, 1, 2, input());  // takes the freed first slot
  pointers.TouchEnd(3, 11, 21, input());   // end and cancel are the same
  EXPECT_EQ(Deliver(), (std::vector<Seen>{{P::Down, 200, 400, 1},
                                          {P::Down, 21, 40, 2},
                                          {P::Move, 220, 420, 1},
                                          {P::Up, 240, 440, 1},
                                          {P::Down, 2, 4, 1},
                                          {P::Up, 22, 42, 2}}));
  EXPECT_EQ(pointers.touchesDown(), 1);
}

TEST_F(PointerTrackerTest, GhostEventsPressNothing) {
  using P = PointerPhase;
  pointers.TouchMove(1, 5, 5, input());  // never went down
  pointers.TouchEnd(1, 5, 5, input());
  pointers.TouchStart(1, 5, 5, input());
  pointers.TouchStart(1, 6, 6, input());  // a second start of a held touch
  pointers.MouseMove(7, 7, input());      // a mouse moving without its button
  pointers.MouseDown(2, 7, 7, input());   // the right button
  pointers.MouseUp(0, 7, 7, input());     // an up without a down
  EXPECT_EQ(Deliver(), (std::vector<Seen>{{P::Down, 10, 10, 1}}));

  for (long id = 100; id < 100 + PointerTracker::kMaxTouches + 2; ++id) pointers.TouchStart(id, 0, 0, input());
  EXPECT_EQ(pointers.touchesDown(), PointerTracker::kMaxTouches);
  EXPECT_EQ(Deliver().size(), static_cast<size_t>(PointerTracker::kMaxTouches - 1));
}

TEST_F(PointerTrackerTest, TheMouseIsPointerZeroAndHidingThePageLiftsEverything) {
  using P = PointerPhase;
  pointers.MouseDown(0, 50, 60, input());
  pointers.MouseMove(55, 65, input());
  pointers.TouchStart(9, 30, 40, input());
  pointers.TouchMove(9, 31, 41, input());
  pointers.ReleaseAll(input());
  pointers.ReleaseAll(input());  // nothing is held any more
  pointers.MouseMove(1, 1, input());
  EXPECT_EQ(Deliver(), (std::vector<Seen>{{P::Down, 100, 120, 0},
                                          {P::Move, 110, 130, 0},
                                          {P::Down, 60, 80, 1},
                                          {P::Move, 62, 82, 1},
                                          {P::Up, 110, 130, 0},
                                          {P::Up, 62, 82, 1}}));
  EXPECT_FALSE(pointers.mouseDown());
  EXPECT_EQ(pointers.touchesDown(), 0);

  // A resize changes the scale for what comes next.
  pointers.SetSizes(844, 390, 2532, 1170);
  pointers.MouseDown(0, 10, 10, input());
  EXPECT_EQ(Deliver(), (std::vector<Seen>{{P::Down, 30, 30, 0}}));
}

}  // namespace
}  // namespace ng
