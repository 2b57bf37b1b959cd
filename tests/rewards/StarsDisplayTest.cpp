// StarsDisplay and StarReward: the title table, the timed reveal with its vibrations, a second
// reveal replacing the first, and Reset.
//
// The panel is built in code: three stars, each with its filled image and sparkles below it and
// its own animator; the panel's animator has the "Show" trigger. Vibrations are read back from
// the recording vibration service with the frame they were asked on.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <climits>
#include <string>
#include <vector>

#include "core/Animator.h"
#include "core/AnimatorController.h"
#include "core/GameObject.h"
#include "core/ProcessState.h"
#include "core/Time.h"
#include "core/UIWidgets.h"
#include "rewards/StarsDisplay.h"
#include "support/RecordingVibration.h"
#include "support/TestScene.h"

using namespace ng;

namespace {

std::shared_ptr<const AnimatorController> Controller(const char* json) {
  std::string error;
  auto c = AnimatorController::FromJson(Json::parse(json), "stars-test", error);
  EXPECT_NE(c, nullptr) << error;
  return c;
}

// Each case of a table starts from a fresh process, as each test does.
struct FreshProcess {
  FreshProcess() { ResetProcessState(); }
};

struct StarsRig : FreshProcess {
  testing_support::TestScene ts;
  RecordingVibration* vibration = RecordingVibration::Install();
  StarsDisplay* panel = nullptr;
  GameObject* banner = nullptr;
  Text* label = nullptr;
  StarReward* stars[3] = {};

  StarsRig() {
    auto panelCtrl = Controller(R"({"parameters": {"Show": "trigger"}, "clips": {"Idle": {"length": 1}},
        "layers": [{"name": "Base", "default": "Idle", "states": {"Idle": {"clip": "Idle"}}}]})");
    auto starCtrl = Controller(R"({"clips": {"Earn": {"length": 1}},
        "layers": [{"name": "Base", "default": "Earn", "states": {"Earn": {"clip": "Earn"}}}]})");
    GameObject* go = GameObject::Create("Stars");
    banner = GameObject::Create("Banner", &go->transform());
    label = GameObject::Create("Title", &go->transform())->AddComponent<Text>();
    auto* anim = go->AddComponent<Animator>();
    anim->SetController(panelCtrl);
    panel = go->AddComponent<StarsDisplay>();
    panel->bannerGraphic = banner;
    panel->label = label;
    panel->anim = anim;
    for (int i = 0; i < 3; ++i) {
      GameObject* starGo = GameObject::Create("Star" + std::to_string(i), &go->transform());
      StarReward* star = starGo->AddComponent<StarReward>();
      star->imageFull = GameObject::Create("Full", &starGo->transform());
      star->efectsHolder = GameObject::Create("Sparkles", &starGo->transform());
      star->anim = starGo->AddComponent<Animator>();
      star->anim->SetController(starCtrl);
      panel->stars.emplace_back(star);
      stars[i] = star;
    }
  }

  bool Lit(int i) const { return stars[i]->anim->enabled(); }
  std::vector<int> VibrationFrames() const {
    std::vector<int> frames;
    for (const RecordingVibration::Request& r : vibration->Requests()) {
      EXPECT_EQ(r.pattern, std::vector<int64_t>{StarReward::kEarnVibration});
      frames.push_back(r.frame);
    }
    return frames;
  }
};

}  // namespace

TEST(StarsDisplay, TitleAndRevealFollowTheStarCount) {
  struct Case {
    int number;
    const char* title;
    int earned;  // stars that light
  } cases[] = {{0, "Try Again?", 0}, {1, "Nice", 1}, {2, "Good", 2},   {3, "Perfect!", 3},
               {-1, "", 0},          {4, "", 3},     {INT_MIN, "", 0}, {INT_MAX, "", 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.number);
    StarsRig rig;
    rig.panel->Reset();
    rig.ts.Step();
    int shownAt = Time::frameCount();
    rig.panel->ShowRewards(c.number);
    EXPECT_EQ(rig.label->text, c.title);
    EXPECT_TRUE(rig.panel->anim->enabled());
    EXPECT_TRUE(rig.panel->anim->GetBool("Show"));
    for (StarReward* s : rig.stars) {
      EXPECT_TRUE(s->gameObject()->activeSelf()) << "every star shows at once, still";
      EXPECT_FALSE(s->anim->enabled());
    }
    // 0.3, 0.7 and 1.1 s on the 1/60 s clock: 18, 42 and 66 frames after the call's frame.
    const int revealFrames[3] = {18, 42, 66};
    std::vector<int> expectedVibrations;
    for (int i = 0; i < 3; ++i) {
      rig.ts.Step(revealFrames[i] - (Time::frameCount() - shownAt) - 1);
      EXPECT_FALSE(rig.Lit(i)) << "star " << i << " one frame early";
      rig.ts.Step();
      EXPECT_EQ(rig.Lit(i), i < c.earned) << "star " << i;
      if (i < c.earned) expectedVibrations.push_back(shownAt + revealFrames[i]);
    }
    rig.ts.Advance(1);
    EXPECT_EQ(rig.VibrationFrames(), expectedVibrations);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(rig.Lit(i), i < c.earned);
  }
}

TEST(StarsDisplay, SecondRevealReplacesThePendingOne) {
  StarsRig rig;
  rig.panel->Reset();
  rig.ts.Step();
  rig.panel->ShowRewards(3);
  rig.ts.Step(30);  // the first star lit at 0.3 s, the second not yet
  ASSERT_TRUE(rig.Lit(0));
  ASSERT_FALSE(rig.Lit(1));
  int againAt = Time::frameCount();
  rig.panel->ShowRewards(1);
  EXPECT_EQ(rig.label->text, "Nice");
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(rig.Lit(i)) << "shown still again: " << i;
  rig.ts.Advance(2);  // well past both reveals' ends
  EXPECT_TRUE(rig.Lit(0));
  EXPECT_FALSE(rig.Lit(1)) << "the first reveal's 0.7 s star never came";
  EXPECT_FALSE(rig.Lit(2));
  std::vector<int> frames = rig.VibrationFrames();
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(frames[1], againAt + 18) << "the new reveal starts from 0";
}

TEST(StarsDisplay, ResetHidesEveryStarTheBannerAndStopsTheAnimations) {
  StarsRig rig;
  rig.panel->ShowRewards(3);
  rig.ts.Advance(1.5f);
  // What the earn and show animations would have brought in.
  rig.banner->SetActive(true);
  for (StarReward* s : rig.stars) {
    s->imageFull->SetActive(true);
    s->efectsHolder->SetActive(true);
  }
  ASSERT_TRUE(rig.Lit(2));
  rig.panel->Reset();
  EXPECT_FALSE(rig.panel->anim->enabled());
  EXPECT_FALSE(rig.banner->activeSelf());
  for (StarReward* s : rig.stars) {
    EXPECT_FALSE(s->gameObject()->activeSelf());
    EXPECT_FALSE(s->imageFull->activeSelf());
    EXPECT_FALSE(s->efectsHolder->activeSelf());
    EXPECT_FALSE(s->anim->enabled());
  }
  // A star shown again after a reset comes back empty: only its animation brings the image in.
  rig.stars[0]->Show(false);
  EXPECT_TRUE(rig.stars[0]->gameObject()->activeSelf());
  EXPECT_FALSE(rig.stars[0]->imageFull->activeSelf());
  // Earned again at the next level end, its animation plays from the start.
  ASSERT_GT(rig.stars[0]->anim->GetNormalizedTime(), 0.5f);
  rig.stars[0]->Show(true);
  EXPECT_EQ(rig.stars[0]->anim->GetNormalizedTime(), 0.0f);
}
