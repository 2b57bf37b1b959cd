// Vibration on the desktop: a pattern's "on" parts in time, and a machine with no controller.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <utility>
#include <vector>

#include "core/Services.h"
#include "platform/desktop/SdlRumbleVibration.h"

namespace ng {
namespace {

TEST(RumblePattern, StartsEachOnPartWhenItIsDue) {
  const struct {
    const char* what;
    std::vector<int64_t> pattern;
    int32_t repeat;
    std::vector<std::pair<int64_t, int64_t>> polls;  // time in ms, "on" length expected then
    bool activeAfter;
  } cases[] = {
      {"wait, on, wait, on", {0, 30, 60, 40}, -1, {{0, 30}, {20, 0}, {89, 0}, {90, 40}, {129, 0}, {130, 0}}, false},
      {"starts with a wait", {100, 50}, -1, {{0, 0}, {99, 0}, {100, 50}, {150, 0}}, false},
      {"a slow frame that passed the parts plays none", {10, 20, 10, 70}, -1, {{0, 0}, {200, 0}}, false},
      {"a slow frame in the middle of a part plays the rest",
       {10, 100},
       -1,
       {{0, 0}, {50, 60}, {60, 0}, {110, 0}},
       false},
      {"repeats from index 2", {0, 10, 20, 30}, 2, {{0, 10}, {10, 0}, {30, 30}, {60, 0}, {80, 30}, {130, 30}}, true},
      {"a repeat with no time in it plays once", {0, 25, 0, 0}, 2, {{0, 25}, {25, 0}, {1000, 0}}, false},
      {"a repeat past the end plays once", {0, 25}, 5, {{0, 25}, {25, 0}}, false},
      {"negative parts count as none", {-5, 15}, -1, {{0, 15}, {15, 0}}, false},
      {"nothing", {}, -1, {{0, 0}}, false},
  };
  for (const auto& c : cases) {
    RumblePattern p;
    p.Start(c.pattern, c.repeat, 0);
    for (const auto& [t, on] : c.polls) EXPECT_EQ(p.Poll(t), on) << c.what << " at " << t << " ms";
    EXPECT_EQ(p.active(), c.activeAfter) << c.what;
  }
  RumblePattern p;
  p.Start({0, 10, 10}, 0, 0);
  p.Cancel();
  EXPECT_EQ(p.Poll(5), 0);
  EXPECT_FALSE(p.active());
}

TEST(SdlRumbleVibration, WithoutAControllerItIsSilentAndNeverFails) {
  // No controller is plugged into the machines that run the tests; the service must not care.
  auto owned = std::make_unique<SdlRumbleVibration>();
  SdlRumbleVibration* r = owned.get();
  if (r->HasController()) GTEST_SKIP() << "a controller is connected";
  Services::Install(std::move(owned));
  Services::Vibration().Vibrate(40);
  Services::Vibration().Vibrate({0, 30, 60, 30}, 0);
  EXPECT_FALSE(r->PatternActive());  // nothing to play it on
  r->Update();
  SDL_Event removed{};
  removed.type = SDL_CONTROLLERDEVICEREMOVED;
  removed.cdevice.which = 12345;
  r->HandleEvent(removed);
  SDL_Event added{};
  added.type = SDL_CONTROLLERDEVICEADDED;
  added.cdevice.which = 99;  // a device index that is not there
  r->HandleEvent(added);
  EXPECT_FALSE(r->HasController());
  EXPECT_EQ(r->RumblesSent(), 0);
  Services::Install(std::unique_ptr<VibrationService>());
}

}  // namespace
}  // namespace ng
