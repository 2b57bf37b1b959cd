// The level end as the Arena plays it into the end screen: the arena's level start resets the
// screen, the stars come at 2.5 s (3.5 s without a star) and at 4.0 s the offers, the restart
// panel, or on the first starred finish ever nothing of this screen.
//
// A real level is played: the game manager, the Arena with the game's tool prefabs and a small
// model from tests/data/flow/, and the end screen's panels built in code.
#include <gtest/gtest.h>

#include <string>

#include "core/Animator.h"
#include "core/AnimatorController.h"
#include "core/GameObject.h"
#include "core/Prefab.h"
#include "core/ProcessState.h"
#include "core/Rendering.h"
#include "core/Time.h"
#include "core/UI.h"
#include "flow/Arena.h"
#include "flow/GameManager.h"
#include "hitting/NailLevel.h"
#include "hitting/Tool.h"
#include "model/MarkRegion.h"
#include "model/Model.h"
#include "rewards/OffersDisplay.h"
#include "rewards/ScreenEnd.h"
#include "rewards/StarsDisplay.h"
#include "rewards/WinningsHolder.h"
#include "support/RecordingVibration.h"
#include "support/TestScene.h"
#include "tuning/DVR.h"
#include "tuning/DynamicVariable.h"

using namespace ng;

namespace {

// Each case of a table starts from a fresh process, as each test does.
struct FreshProcess {
  FreshProcess() { ResetProcessState(); }
};

struct LevelEndRig : FreshProcess {
  testing_support::TestScene ts;
  RecordingVibration* vibration = RecordingVibration::Install();
  GameManager* gm = nullptr;
  Arena* arena = nullptr;
  ScreenEnd* end = nullptr;
  StarsDisplay* stars = nullptr;
  WinningsHolder* holder = nullptr;
  GameObject* restartPanel = nullptr;

  // A level of `nails` nail marks that need one hit each.
  explicit LevelEndRig(int nails) {
    DVR::Setup();
    DynamicVariable<int64_t>::Update("I_NAILS_MAX_HITS_NEEDED", 2);
    GameManager::RemoteConfigFlag = true;
    std::string error;
    EXPECT_TRUE(Materials::LoadFile("materials.json", error)) << error;
    LoadResult level = Assets::LoadPrefab(std::string(NG_TEST_DATA_DIR) + "/flow/nails_then_screw.json");
    EXPECT_TRUE(level) << level.error;
    if (!level) return;
    Transform& levelRoot = level.root->transform();
    levelRoot.Find("Nails")->gameObject()->GetComponent<MarkRegion>()->MarksNumber = nails;
    levelRoot.Find("Screws")->gameObject()->SetActive(false);

    GameObject* root = GameObject::Create("Game");
    root->SetActive(false);
    gm = root->AddComponent<GameManager>();
    gm->levels.emplace_back(level.root->GetComponent<Model>());
    GameObject* arenaGo = GameObject::Create("Arena", &root->transform());
    arena = arenaGo->AddComponent<Arena>();
    arena->toolHolder = &GameObject::Create("ToolHolder", &arenaGo->transform())->transform();
    arena->modelHolder = &GameObject::Create("ModelHolder", &arenaGo->transform())->transform();
    for (const char* file : {"prefabs/hammer.json", "prefabs/screwdriver.json"}) {
      LoadResult tool = Assets::LoadPrefab(file);
      EXPECT_TRUE(tool) << tool.error;
      arena->tools.emplace_back(tool ? tool.root->GetComponent<Tool>() : nullptr);
    }

    GameObject* canvas = GameObject::Create("UI", &root->transform());
    canvas->AddComponent<Canvas>();
    end = GameObject::Create("End", &canvas->transform())->AddComponent<ScreenEnd>();
    GameObject* starsGo = GameObject::Create("Stars", &end->transform());
    starsGo->AddComponent<RectTransform>();
    stars = starsGo->AddComponent<StarsDisplay>();
    stars->label = GameObject::Create("Title", &starsGo->transform())->AddComponent<Text>();
    stars->label->text = "<none>";
    end->starsDiplay = stars;
    GameObject* winningsGo = GameObject::Create("Winnings", &end->transform());
    holder = winningsGo->AddComponent<WinningsHolder>();
    holder->anim = winningsGo->AddComponent<Animator>();
    holder->anim->SetEnabled(true);
    holder->offersPanel = GameObject::Create("Offers", &winningsGo->transform())->AddComponent<OffersDisplay>();
    holder->offersPreviewExtras = GameObject::Create("Extras", &winningsGo->transform());
    restartPanel = GameObject::Create("Restart", &winningsGo->transform());
    holder->restartPanel = restartPanel;
    end->winningsHolder = holder;
    root->SetActive(true);
  }

  Model* model() const { return arena->CurrentModel.get(); }
  Obstacle* obstacle() const { return model() ? model()->CurrentObstacle.get() : nullptr; }
  bool InputOpen() const { return !arena->haltedInteraction && arena->CurrentTool && obstacle(); }
  bool LevelEnded() const {
    const LevelInfoBuySell* info = nullptr;
    return gm->State().GetLevelFinishedInfo(gm->State().CurrentLevel, info);
  }
  template <class Pred>
  bool StepUntil(Pred pred, int maxFrames = 2000) {
    return ts.StepUntil(pred, maxFrames);
  }
  // One press on the current nail: one impact when `breakIt` is false, else held until it breaks.
  bool PlayNail(bool breakIt) {
    if (!StepUntil([&] { return InputOpen(); })) return false;
    Obstacle* o = obstacle();
    auto* nail = dynamic_cast<NailLevel*>(o);
    int start = o->RemainingHits();
    arena->OnUserFingerDown();
    bool ok = StepUntil([&] { return breakIt ? (nail && nail->NailBroke()) : o->RemainingHits() < start; }, 600);
    arena->OnUserFingerUp();
    return ok && StepUntil([&] { return obstacle() != o || LevelEnded(); });
  }
};

}  // namespace

TEST(ScreenEndTimeline, ArenaShowsStarsThenOffersRestartOrNothing) {
  struct Case {
    const char* name;
    int nails;
    bool breakThem;
    bool firstLevelEver;
    int starsAt;  // frames after the timeline's first frame (its time 1/60 s)
    bool offers, restart;
  } cases[] = {
      {"starred", 1, false, false, 149, true, false},
      {"first starred finish ever", 1, false, true, 149, false, false},
      {"no star", 4, true, false, 209, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LevelEndRig rig(c.nails);
    // Left over from an earlier level end: the level start must clear them.
    rig.restartPanel->SetActive(true);
    rig.holder->offersPreviewExtras->SetActive(true);
    rig.ts.Step();  // the game manager starts level 0; the arena's Reset resets the end screen
    ASSERT_NE(rig.model(), nullptr);
    if (!c.firstLevelEver) {
      ASSERT_TRUE(rig.gm->State().CheckAndUpdateFirstLevelEver());  // an earlier finish
    }
    EXPECT_FALSE(rig.restartPanel->activeSelf());
    EXPECT_FALSE(rig.holder->offersPreviewExtras->activeSelf());
    EXPECT_FALSE(rig.holder->anim->enabled());

    for (int i = 0; i < c.nails; ++i) ASSERT_TRUE(rig.PlayNail(c.breakThem)) << "nail " << i;
    ASSERT_TRUE(rig.StepUntil([&] { return rig.LevelEnded(); }));
    int timelineStart = Time::frameCount();
    int starsFrame = -1, offersFrame = -1, restartFrame = -1;
    for (int i = 0; i < 360; ++i) {
      rig.ts.Step();
      int k = Time::frameCount() - timelineStart;
      if (starsFrame < 0 && rig.stars->label->text != "<none>") starsFrame = k;
      if (offersFrame < 0 && rig.holder->offersPreviewExtras->activeSelf()) offersFrame = k;
      if (restartFrame < 0 && rig.restartPanel->activeSelf()) restartFrame = k;
    }
    EXPECT_EQ(starsFrame, c.starsAt);
    EXPECT_EQ(rig.stars->label->text, c.breakThem ? "Try Again?" : "Perfect!");
    EXPECT_EQ(offersFrame, c.offers ? 239 : -1) << "ShowOffers at 4.0 s";
    EXPECT_EQ(restartFrame, c.restart ? 239 : -1) << "ShowRestart at 4.0 s";
  }
}
