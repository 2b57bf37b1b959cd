// Arena: level start, marks, tools, input, the hint panel, the level end and the money panel.
//
// A small game scene for these tests: the game manager with a level list, the Arena with
// its holders and the real tool prefabs, the camera, the HUD pieces the Arena drives, the hint
// panel and the money panel. Levels are small model files under tests/data/flow/ whose nails,
// screws and animators are the game's own content.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/Animator.h"
#include "core/GameObject.h"
#include "core/Particles.h"
#include "core/PrefStore.h"
#include "core/Prefab.h"
#include "core/Rendering.h"
#include "core/Services.h"
#include "core/UI.h"
#include "flow/Arena.h"
#include "flow/GameManager.h"
#include "hitting/NailLevel.h"
#include "hitting/Tool.h"
#include "model/CameraHandler.h"
#include "model/MarkRegion.h"
#include "model/Model.h"
#include "model/ParticleFallSimulation.h"
#include "screens/AnchorHider.h"
#include "screens/LevelProgress.h"
#include "screens/NailFeedbackDisplay.h"
#include "screens/ScreenGame.h"
#include "support/RecordingVibration.h"
#include "support/TestScene.h"
#include "tuning/DVR.h"
#include "tuning/DynamicVariable.h"

using namespace ng;

namespace {

// A level template from tests/data/flow/.
inline Model* LevelTemplate(const std::string& file) {
  LoadResult r = Assets::LoadPrefab(std::string(NG_TEST_DATA_DIR) + "/flow/" + file);
  EXPECT_TRUE(r) << r.error;
  return r ? r.root->GetComponent<Model>() : nullptr;
}

inline Tool* ToolTemplate(const char* file) {
  LoadResult r = Assets::LoadPrefab(file);
  EXPECT_TRUE(r) << r.error;
  return r ? r.root->GetComponent<Tool>() : nullptr;
}

// Every mark needs exactly one hit (hits are drawn from [1, MaxHitsNeeded)).
inline void OneHitMarks() { DynamicVariable<int64_t>::Update("I_NAILS_MAX_HITS_NEEDED", 2); }

struct ArenaRig {
  testing_support::TestScene ts;
  RecordingVibration* vibration = RecordingVibration::Install();
  GameManager* gm = nullptr;
  Arena* arena = nullptr;
  CameraHandler* cam = nullptr;
  Transform* cameraPivot = nullptr;
  ScreenGame* hud = nullptr;
  GameObject* bubble = nullptr;
  LevelProgress* progress = nullptr;
  ProgressBar* bar = nullptr;
  Text* previousLabel = nullptr;
  Text* nextLabel = nullptr;
  CanvasGroup* hint = nullptr;
  HorizontalAnchorHider* money = nullptr;
  RectTransform* moneyRect = nullptr;
  Animator* moneyAnimator = nullptr;
  ParticleSystem* confetti = nullptr;

  // The tunable variables and the game's materials, as the launcher sets them up.
  ArenaRig() {
    DVR::Setup();
    std::string error;
    EXPECT_TRUE(Materials::LoadFile("materials.json", error)) << error;
  }

  // Builds the scene with these levels; the game manager starts level 0 on the first frame.
  void Build(const std::vector<Model*>& levels) {
    GameObject* root = GameObject::Create("Game");
    root->SetActive(false);  // every reference in place before any hook runs
    gm = root->AddComponent<GameManager>();
    for (Model* m : levels) gm->levels.emplace_back(m);

    GameObject* arenaGo = GameObject::Create("Arena", &root->transform());
    arena = arenaGo->AddComponent<Arena>();
    arena->toolHolder = &GameObject::Create("ToolHolder", &arenaGo->transform())->transform();
    arena->modelHolder = &GameObject::Create("ModelHolder", &arenaGo->transform())->transform();
    arena->tools = {ToolTemplate("prefabs/hammer.json"), ToolTemplate("prefabs/screwdriver.json")};
    confetti = GameObject::Create("Confetti", &arenaGo->transform())->AddComponent<ParticleSystem>();
    confetti->playOnAwake = false;
    confetti->looping = false;
    arena->confetti = confetti;
    auto* fall = GameObject::Create("Fall", &arenaGo->transform())->AddComponent<ParticleSystem>();
    fall->playOnAwake = false;
    arena->fallSimulatorParticleSystem = fall;

    GameObject* pivot = GameObject::Create("CameraPivot", &root->transform());
    cameraPivot = &pivot->transform();
    GameObject* camera = GameObject::Create("Camera", cameraPivot);
    cam = GameObject::Create("CameraHandler", &root->transform())->AddComponent<CameraHandler>();
    cam->cameraPivot = cameraPivot;
    cam->camShake = camera->AddComponent<CameraShake>();

    GameObject* canvas = GameObject::Create("HUD", &root->transform());
    canvas->AddComponent<Canvas>();
    auto ui = [](const char* name, GameObject* parent) {
      GameObject* g = GameObject::Create(name, &parent->transform());
      g->AddComponent<RectTransform>();
      return g;
    };
    GameObject* barGo = ui("LevelProgress", canvas);
    progress = barGo->AddComponent<LevelProgress>();
    bar = barGo->AddComponent<ProgressBar>();
    progress->slider = bar;
    progress->hider = barGo->AddComponent<VerticalAnchorHider>();
    previousLabel = ui("Previous", barGo)->AddComponent<Text>();
    nextLabel = ui("Next", barGo)->AddComponent<Text>();
    progress->previousLevel = previousLabel;
    progress->nextLevel = nextLabel;
    arena->levelProgress = progress;

    GameObject* hintGo = ui("Hint", canvas);
    hint = hintGo->AddComponent<CanvasGroup>();
    hint->alpha = 0;
    arena->tutorialCanvas = hint;

    GameObject* moneyGo = ui("Money", canvas);
    moneyRect = moneyGo->GetComponent<RectTransform>();
    money = moneyGo->AddComponent<HorizontalAnchorHider>();
    ui("Box", moneyGo);
    moneyAnimator = moneyGo->AddComponent<Animator>();
    moneyAnimator->SetController("animators/money.json");
    arena->moneyHolder = money;
    arena->moneyAnimator = moneyAnimator;

    hud = GameObject::Create("ScreenGame", &canvas->transform())->AddComponent<ScreenGame>();
    hud->galleryButton = ui("Gallery", canvas)->AddComponent<HorizontalAnchorHider>();
    hud->shopButton = ui("Shop", canvas)->AddComponent<HorizontalAnchorHider>();
    bubble = ui("Bubble", canvas);
    bubble->SetActive(false);
    hud->galleryTutorialBubble = bubble;

    GameObject* verdictGo = ui("Verdict", canvas);
    GameObject* holder = ui("Holder", verdictGo);
    auto* verdict = verdictGo->AddComponent<NailFeedbackDisplay>();
    verdict->holder = holder;
    verdict->rotationPivot = &holder->transform();
    verdict->label = holder->AddComponent<Text>();

    root->SetActive(true);
  }

  Model* model() const { return arena->CurrentModel.get(); }
  NailLevel* nail() const {
    Model* m = model();
    return m ? dynamic_cast<NailLevel*>(m->CurrentObstacle.get()) : nullptr;
  }
  Obstacle* obstacle() const { return model() ? model()->CurrentObstacle.get() : nullptr; }
  Tool* tool() const { return arena->CurrentTool.get(); }
  bool InputOpen() const { return !arena->haltedInteraction && tool() && obstacle(); }

  // Frames stepped until pred holds (0 when it already does); -1 when maxFrames ran out.
  template <class Pred>
  int FramesUntil(Pred pred, int maxFrames = 2000) {
    for (int i = 0; i <= maxFrames; ++i) {
      if (pred()) return i;
      ts.Step();
    }
    return -1;
  }

  // The player's press: finger down, hold until `done`, finger up. False if it never came.
  template <class Pred>
  bool Press(Pred done) {
    arena->OnUserFingerDown();
    bool ok = FramesUntil(done, 600) >= 0;
    arena->OnUserFingerUp();
    return ok;
  }

  // One press that lands `hits` impacts on the current obstacle, then waits until the next
  // obstacle is there and input is open again (or the level has ended).
  bool PlayMark(int hits) {
    if (FramesUntil([&] { return InputOpen(); }) < 0) return false;
    Obstacle* o = obstacle();
    int start = o->RemainingHits();
    if (!Press([&] { return o->RemainingHits() <= start - hits; })) return false;
    return FramesUntil([&] { return (obstacle() != o && InputOpen()) || LevelEnded(); }) >= 0;
  }
  // The level-end timeline has run its first step (the stars are stored).
  bool LevelEnded() const {
    const LevelInfoBuySell* info = nullptr;
    return gm->State().GetLevelFinishedInfo(gm->State().CurrentLevel, info);
  }
  int DesignEvents(const std::string& name) const {
    auto* a = dynamic_cast<MemoryAnalyticsService*>(&Services::Analytics());
    int n = 0;
    if (a)
      for (const AnalyticsEvent& e : a->Events()) n += e.kind == AnalyticsEvent::Kind::Design && e.name == name;
    return n;
  }
};

}  // namespace

namespace {

struct ArenaTest : ::testing::Test, ArenaRig {
  ArenaTest() {
    GameManager::RemoteConfigFlag = true;
    OneHitMarks();
  }
  // The level template with `nails` nail marks and no screw region.
  Model* NailsOnly(int nails) {
    Model* level = LevelTemplate("nails_then_screw.json");
    if (!level) return nullptr;
    level->gameObject()->transform().Find("Nails")->gameObject()->GetComponent<MarkRegion>()->MarksNumber = nails;
    level->gameObject()->transform().Find("Screws")->gameObject()->SetActive(false);
    return level;
  }
};

}  // namespace

// ---- level start ---------------------------------------------------------------------------

TEST(ArenaStart, FirstObstacleWaitsForAFlyingPartOnly) {
  struct Case {
    const char* file;
    int frames;                                                         // after the frame of the level start
  } cases[] = {{"nails_then_screw.json", 1}, {"part_first.json", 21}};  // delay 0; 0.55 - 0.2 s
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    ArenaRig rig;
    GameManager::RemoteConfigFlag = true;
    OneHitMarks();
    rig.Build({LevelTemplate(c.file)});
    rig.ts.Step();  // Start: the level begins
    ASSERT_NE(rig.model(), nullptr);
    EXPECT_EQ(rig.model()->gameObject()->transform().parent(), rig.arena->modelHolder.get());
    EXPECT_EQ(rig.obstacle(), nullptr);
    EXPECT_EQ(rig.FramesUntil([&] { return rig.obstacle() != nullptr; }), c.frames);
    EXPECT_EQ(rig.model()->CurrentObstacleIndex, 1);
  }
}

TEST_F(ArenaTest, FirstToolOfTheRunSpawnsAtOnceAndOpensInputAt06) {
  Build({NailsOnly(2)});
  ts.Step();  // level start and tool check in this frame
  EXPECT_TRUE(arena->haltedInteraction);
  EXPECT_EQ(tool(), nullptr);
  EXPECT_EQ(FramesUntil([&] { return tool() != nullptr; }), 1);
  EXPECT_EQ(tool()->gameObject()->transform().parent(), arena->toolHolder.get());
  EXPECT_EQ(tool()->ToolType, MarkType::NailLevel);
  EXPECT_EQ(FramesUntil([&] { return !arena->haltedInteraction; }), 35);  // 36 frames = 0.6 s after the check
}

TEST_F(ArenaTest, SameTypeKeepsTheToolAndOtherTypeSwapsItAt03And09) {
  Build({LevelTemplate("nails_then_screw.json")});  // nail, nail, screw (the screw's lid flies in)
  ts.Step();
  ASSERT_TRUE(PlayMark(1));
  Tool* hammer = tool();
  ASSERT_NE(hammer, nullptr);
  // Second nail: same instance; its height is taken at 0.5 s after the check.
  float before = hammer->transform().localPosition().y;
  ts.Advance(0.4f);
  EXPECT_FLOAT_EQ(hammer->transform().localPosition().y, before);
  ts.Advance(0.4f);
  EXPECT_NEAR(hammer->transform().localPosition().y, 0.7f * obstacle()->Y(), 1e-4f);
  EXPECT_EQ(tool(), hammer);

  // The press on the second nail ends it; the screw comes after its part's flight.
  Obstacle* second = obstacle();
  ASSERT_TRUE(Press([&] { return second->RemainingHits() <= 0; }));
  ASSERT_GE(FramesUntil([&] { return obstacle() != second; }), 0);  // the check runs in this frame
  EXPECT_TRUE(arena->haltedInteraction);
  Ref<Tool> old = hammer;
  ts.Step();  // the old tool is sent away at 0
  EXPECT_TRUE(hammer->toolAnimator->IsInState(0, "Away"));
  EXPECT_EQ(FramesUntil([&] { return tool() != hammer; }), 17);  // 18 frames = 0.3 s
  EXPECT_FALSE(old);
  EXPECT_EQ(tool()->ToolType, MarkType::NailScrew);
  EXPECT_EQ(FramesUntil([&] { return !arena->haltedInteraction; }), 36);  // 54 frames = 0.9 s
}

TEST_F(ArenaTest, WithoutTheRemoteFlagTheLevelShowsNoToolAndStaysClosed) {
  GameManager::RemoteConfigFlag = false;
  Build({NailsOnly(2)});
  ts.Advance(3);
  ASSERT_NE(model(), nullptr);
  EXPECT_NE(obstacle(), nullptr);
  EXPECT_EQ(tool(), nullptr);
  EXPECT_EQ(arena->toolHolder->childCount(), 0);
  EXPECT_TRUE(arena->haltedInteraction);
  EXPECT_EQ(RunningRoutineCount(gm), 1);  // the level start waits, as the game manager's routine
  arena->OnUserFingerDown();
  EXPECT_FALSE(arena->fingerIsDown);

  GameManager::RemoteConfigFlag = true;
  EXPECT_EQ(FramesUntil([&] { return InputOpen(); }), 37);  // flag seen next frame, + 0.6 s
  EXPECT_EQ(RunningRoutineCount(gm), 0);
}

// ---- input -----------------------------------------------------------------------------------

TEST_F(ArenaTest, FingerDownWhileHaltedDoesNothingNotEvenHidingTheButtons) {
  Build({NailsOnly(2)});
  ts.Advance(0.3f);  // the tool is there, input still closed
  ASSERT_NE(tool(), nullptr);
  bubble->SetActive(true);
  arena->OnUserFingerDown();
  EXPECT_TRUE(bubble->activeSelf());
  EXPECT_FALSE(arena->fingerIsDown);
  EXPECT_FALSE(arena->toolIsMoving);
  EXPECT_FALSE(tool()->toolAnimator->GetBool("Press"));

  ASSERT_GE(FramesUntil([&] { return InputOpen(); }), 0);
  arena->OnUserFingerDown();
  EXPECT_FALSE(bubble->activeSelf());
  EXPECT_TRUE(arena->fingerIsDown);
  EXPECT_TRUE(arena->toolIsMoving);
  EXPECT_TRUE(tool()->toolAnimator->GetBool("Press"));
  // A second finger-down during the press is dropped.
  bubble->SetActive(true);
  arena->OnUserFingerDown();
  EXPECT_TRUE(bubble->activeSelf());
  arena->OnUserFingerUp();
  EXPECT_FALSE(arena->fingerIsDown);
  EXPECT_FALSE(tool()->toolAnimator->GetBool("Press"));
}

TEST_F(ArenaTest, ExactNailSpeedsTheToolUpOneHitMoreDoesNot) {
  Build({NailsOnly(3)});
  ts.Step();
  ASSERT_GE(FramesUntil([&] { return InputOpen(); }), 0);
  const float start = GameManager::HammerSpeed() - 0.4f;
  EXPECT_FLOAT_EQ(tool()->CurrentSpeed(), start);
  ASSERT_TRUE(PlayMark(1));  // RemainingHits 0 at tool-up
  EXPECT_FLOAT_EQ(tool()->CurrentSpeed(), start + 0.2f);
  ASSERT_TRUE(PlayMark(2));  // RemainingHits -1
  EXPECT_FLOAT_EQ(tool()->CurrentSpeed(), start + 0.2f);
  EXPECT_EQ(model()->NailsProgressPerfect, 2);  // both judged Perfect
  EXPECT_EQ(model()->NailsProgressGood + model()->NailsProgressBad, 0);
}

TEST_F(ArenaTest, NailBrokenUnderTheFingerFailsOnceAndCountsBad) {
  Build({NailsOnly(2)});
  ts.Step();
  ASSERT_GE(FramesUntil([&] { return InputOpen(); }), 0);
  EXPECT_FALSE(arena->OnNailHeadBreak());  // finger up: the nail goes on taking hits
  EXPECT_FALSE(arena->toolBroke);
  vibration->Clear();
  NailLevel* n = nail();
  Vector3 cameraAt = cameraPivot->GetChild(0)->localPosition();
  bool shook = false;
  arena->OnUserFingerDown();
  ASSERT_GE(FramesUntil(
                [&] {
                  shook = shook || cameraPivot->GetChild(0)->localPosition() != cameraAt;
                  return n->NailBroke();
                },
                600),
            0);
  EXPECT_TRUE(arena->toolBroke);
  EXPECT_EQ(n->RemainingHits(), -3);
  EXPECT_EQ(vibration->Durations(), (std::vector<int64_t>{40, 40, 40, 70}));  // three hits, then the failure
  ts.Step();
  EXPECT_TRUE(shook || cameraPivot->GetChild(0)->localPosition() != cameraAt);
  // Impacts while broken land nothing.
  arena->ToolIsDown();
  EXPECT_EQ(n->RemainingHits(), -3);
  arena->OnUserFingerUp();
  ASSERT_GE(FramesUntil([&] { return obstacle() != n && InputOpen(); }), 0);
  EXPECT_FALSE(arena->toolBroke);
  EXPECT_EQ(model()->NailsProgressBad, 1);
  EXPECT_EQ(vibration->Durations().back(), 70);  // no second failure at tool-up
}

// ---- the hint panel --------------------------------------------------------------------------

TEST_F(ArenaTest, HintNeverShowsWhenTheFirstImpactComesWithinTwoSeconds) {
  Build({NailsOnly(2)});
  ts.Step();
  ASSERT_GE(FramesUntil([&] { return InputOpen(); }), 0);
  ASSERT_TRUE(PlayMark(1));
  EXPECT_EQ(DesignEvents("tutorial_done"), 1);
  EXPECT_TRUE(Prefs::Get().HasKey("tutorial"));
  EXPECT_EQ(Prefs::Get().GetInt("tutorial", -1), 0);
  EXPECT_EQ(arena->tutorialActive, TutorialState::Ended);
  float highest = 0;
  for (int i = 0; i < 240; ++i, ts.Step()) highest = std::max(highest, hint->alpha);
  EXPECT_EQ(highest, 0.0f);
  ASSERT_TRUE(PlayMark(1));
  EXPECT_EQ(DesignEvents("tutorial_done"), 1);  // once per level
}

TEST_F(ArenaTest, HintFadesInAfterTwoSecondsAndOutAtTheFirstImpact) {
  Build({NailsOnly(2)});
  ts.Step();  // tool check
  ts.Advance(2.0f);
  EXPECT_EQ(hint->alpha, 0.0f);
  ts.Advance(0.5f);
  EXPECT_FLOAT_EQ(hint->alpha, 1.0f);
  EXPECT_EQ(arena->tutorialActive, TutorialState::Waiting);
  Obstacle* o = obstacle();
  arena->OnUserFingerDown();
  ASSERT_GE(FramesUntil([&] { return o->RemainingHits() == 0; }), 0);
  arena->OnUserFingerUp();
  EXPECT_EQ(DesignEvents("tutorial_done"), 1);
  ts.Advance(0.3f);
  EXPECT_EQ(hint->alpha, 0.0f);
}

TEST_F(ArenaTest, ImpactDuringTheFadeInLeavesTheHintUpUntilTheThirdVisibleImpact) {
  Build({NailsOnly(2)});
  ts.Step();  // tool check
  // Press so that the first impact lands at about 2.1 s, inside the 0.5 s fade-in.
  ts.Advance(1.95f);
  Obstacle* o = obstacle();
  arena->OnUserFingerDown();
  ASSERT_GE(FramesUntil([&] { return o->RemainingHits() == 0; }), 0);
  EXPECT_EQ(DesignEvents("tutorial_done"), 1);
  EXPECT_EQ(arena->tutorialActive, TutorialState::Ended);
  // Keep holding: the fade-in ends last and leaves the panel up.
  ASSERT_GE(FramesUntil([&] { return o->RemainingHits() == -1; }), 0);
  EXPECT_EQ(arena->toolTaps, 1);
  EXPECT_GT(hint->alpha, 0.0f);
  ASSERT_GE(FramesUntil([&] { return o->RemainingHits() == -2; }), 0);
  EXPECT_EQ(arena->toolTaps, 2);
  EXPECT_FLOAT_EQ(hint->alpha, 1.0f);
  EXPECT_EQ(DesignEvents("tutorial_done"), 1);
  // The third impact that finds it visible takes it away and reports the hint again.
  ASSERT_GE(FramesUntil([&] { return DesignEvents("tutorial_done") == 2; }, 120), 0);
  EXPECT_EQ(o->RemainingHits(), -3);
  arena->OnUserFingerUp();
  ts.Advance(0.3f);
  EXPECT_EQ(hint->alpha, 0.0f);
}

// ---- level end -------------------------------------------------------------------------------

TEST_F(ArenaTest, StarTable) {
  struct Case {
    int total, good, bad, stars;
  } cases[] = {
      {9, 4, 0, 3}, {9, 5, 0, 2}, {10, 5, 0, 3}, {10, 6, 0, 2}, {1, 1, 0, 2},
      {1, 0, 0, 3}, {5, 0, 1, 1}, {5, 3, 3, 1},  {5, 0, 4, 0},  {12, 0, 7, 0},
  };
  Build({NailsOnly(2)});
  ts.Step();
  ASSERT_NE(model(), nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.total << " nails, " << c.good << " good, " << c.bad << " bad");
    EXPECT_EQ(Arena::StarsFor(c.total, c.good, c.bad), c.stars);
    model()->TotalNails = c.total;
    model()->NailsProgressGood = c.good;
    model()->NailsProgressBad = c.bad;
    model()->NailsProgressPerfect = c.total - c.good - c.bad;
    EXPECT_EQ(arena->GetCurrentLevelStatus(), c.stars);
    EXPECT_EQ(arena->CanGoToNextLevel(), c.stars > 0);
  }
}

TEST_F(ArenaTest, ProgressBarAdvancesPerMarkAndIsFullBeforeTheLevelEnd) {
  Build({NailsOnly(3)});
  ts.Step();
  EXPECT_EQ(previousLabel->text, "Level 1");
  EXPECT_EQ(nextLabel->text, "2");
  std::vector<float> seen;
  for (int i = 0; i < 3; ++i) {
    ASSERT_GE(FramesUntil([&] { return InputOpen(); }), 0);
    seen.push_back(bar->value);
    ASSERT_TRUE(PlayMark(1));
  }
  EXPECT_EQ(seen, (std::vector<float>{0.0f, 1.0f / 3, 2.0f / 3}));
  // PlayMark stopped at the first frame of the level-end timeline (LevelFinished stored the stars).
  EXPECT_TRUE(LevelEnded());
  EXPECT_EQ(bar->value, 1.0f);
  EXPECT_TRUE(arena->haltedInteraction);
  EXPECT_EQ(gm->State().levelsInfo[0]->Stars, 3);
}

TEST_F(ArenaTest, FourBadNailsGiveNoStarsAndThePartsFall) {
  Build({NailsOnly(4)});
  ts.Step();
  for (int i = 0; i < 4; ++i) {
    ASSERT_GE(FramesUntil([&] { return InputOpen(); }), 0);
    NailLevel* n = nail();
    ASSERT_TRUE(Press([&] { return n->NailBroke(); }));
    ASSERT_GE(FramesUntil([&] { return obstacle() != n || LevelEnded(); }), 0);
  }
  ASSERT_GE(FramesUntil([&] { return LevelEnded(); }), 0);  // time 0 of the timeline
  EXPECT_EQ(model()->NailsProgressBad, 4);
  EXPECT_EQ(gm->State().levelsInfo[0]->Stars, 0);
  EXPECT_FALSE(arena->CanGoToNextLevel());
  EXPECT_TRUE(gm->State().IsFirstLevelEver());  // a failed level does not clear the flag
  Transform* obstacles = model()->obstaclesHolder.get();
  Transform* board = model()->graphicsComponentsHolder->Find("Board");
  std::vector<Ref<Transform>> placed(obstacles->children().begin(), obstacles->children().end());
  ASSERT_EQ(placed.size(), 4u);
  ts.Step(60);  // 1.0167 s into the timeline: not yet 1.02
  EXPECT_EQ(board->gameObject()->GetComponent<ParticleFallSimulatedObject>(), nullptr);
  EXPECT_TRUE(placed[0]);
  ts.Step(1);
  EXPECT_NE(board->gameObject()->GetComponent<ParticleFallSimulatedObject>(), nullptr);
  for (const Ref<Transform>& nailLeft : placed) EXPECT_FALSE(nailLeft);
  EXPECT_FALSE(confetti->isPlaying());
  ts.Advance(4);
  EXPECT_FALSE(bubble->activeSelf());
}

TEST_F(ArenaTest, FirstStarredFinishShowsTheGalleryHintAndLaterOnesDoNot) {
  Build({NailsOnly(1)});
  ts.Step();
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round == 0 ? "first finish" : "replay");
    ASSERT_GE(FramesUntil([&] { return InputOpen(); }), 0);
    gm->State().levelsInfo[0]->Stars = -1;  // so LevelEnded tells this finish from the last
    confetti->Stop(true);                   // the last finish's confetti may still be up
    ASSERT_TRUE(PlayMark(1));
    ASSERT_GE(FramesUntil([&] { return LevelEnded(); }), 0);  // time 0: LevelFinished ran
    EXPECT_EQ(gm->State().levelsInfo[0]->Stars, 3);
    EXPECT_FALSE(gm->State().IsFirstLevelEver());
    Transform* obstacles = model()->obstaclesHolder.get();
    Ref<Transform> placed = obstacles->GetChild(0);
    ts.Step(60);  // 1.0167 s into the timeline
    EXPECT_FALSE(confetti->isPlaying());
    EXPECT_TRUE(placed);
    ts.Step(1);  // 1.02 s
    EXPECT_TRUE(confetti->isPlaying());
    EXPECT_FALSE(placed);
    EXPECT_TRUE(model()->modelAnimator->IsInState(0, "Present"));
    ts.Step(237);  // 4.97 s: the hint's bubble comes 1 s after its start at 4.0
    EXPECT_FALSE(bubble->activeSelf());
    ts.Step(2);
    EXPECT_EQ(bubble->activeSelf(), round == 0);
    if (round == 0) {
      gm->StartLevel(0);                   // play it again
      EXPECT_FALSE(bubble->activeSelf());  // the HUD's reset at the level start
    }
  }
}

TEST_F(ArenaTest, ResetClearsTheLevelButKeepsTheToolAndTheFlags) {
  Build({NailsOnly(2)});
  ts.Step();
  ASSERT_GE(FramesUntil([&] { return InputOpen(); }), 0);
  Ref<Model> played = model();
  Ref<Tool> hammer = tool();
  arena->tutorialActive = TutorialState::Ended;
  arena->toolTaps = 5;
  gm->State().SetCurrentLevel(6);
  arena->Reset();
  EXPECT_FALSE(played);
  EXPECT_TRUE(hammer);
  EXPECT_FALSE(arena->haltedInteraction);
  EXPECT_EQ(arena->toolTaps, 0);
  EXPECT_EQ(arena->tutorialActive, TutorialState::Waiting);
  EXPECT_EQ(bar->value, 0.0f);
  EXPECT_EQ(previousLabel->text, "Level 7");
  EXPECT_EQ(nextLabel->text, "8");
}

TEST_F(ArenaTest, NoNextLevelResetsTheArena) {
  Build({NailsOnly(1)});
  ts.Step();
  ASSERT_TRUE(PlayMark(1));
  ASSERT_GE(FramesUntil([&] { return LevelEnded(); }), 0);
  Ref<Model> played = model();
  gm->BeginNextLevel(true, 25);  // sells level 0, the only one: nothing owned is left
  EXPECT_FALSE(played);
  EXPECT_EQ(arena->modelHolder->childCount() == 0 || !IsAlive(arena->modelHolder->GetChild(0)), true);
  EXPECT_EQ(arena->tutorialActive, TutorialState::Waiting);
  EXPECT_EQ(gm->State().Money, 105.0f);
}

// ---- money panel -----------------------------------------------------------------------------

TEST_F(ArenaTest, MoneyPanelHidesAtLevelStartAndShowsForTheEndScreenAndGallery) {
  Build({NailsOnly(1)});
  ts.Step();
  ts.Advance(1);
  const float hidden = moneyRect->anchoredPosition().x;
  EXPECT_EQ(hidden, money->startX + money->hideOffset);
  for (int which = 0; which < 2; ++which) {
    which == 0 ? arena->NoteShowEndScreen() : arena->NoteShowGallery();
    ts.Advance(0.5f);
    EXPECT_EQ(moneyRect->anchoredPosition().x, money->startX);
    money->Hide();
    ts.Advance(1);
  }
  vibration->Clear();
  arena->ShowNoMoney();
  EXPECT_EQ(vibration->Durations(), (std::vector<int64_t>{80}));
  ts.Step();
  EXPECT_TRUE(moneyAnimator->IsInState(0, "NoMoney"));
}

// ---- restarts during the judge wait ------------------------------------------------------------

// A mark judged, then the level started again and again before the 0.15 s wait is over (nine
// frames): a later model can land where the judged one lived (objects are pooled by size; here
// the eighth start does), and the old wait must still know it is not the model it judged. The newest level stays on its
// first mark with its obstacle out.
TEST_F(ArenaTest, LevelsStartedDuringTheJudgeWaitKeepTheirFirstMark) {
  Build({NailsOnly(3)});
  ts.Step();
  for (int restarts = 1; restarts <= 8; ++restarts) {
    SCOPED_TRACE(restarts);
    ASSERT_GE(FramesUntil([&] { return InputOpen(); }), 0);
    Obstacle* first = obstacle();
    const int start = first->RemainingHits();
    ASSERT_TRUE(Press([&] { return first->RemainingHits() <= start - 1; }));
    // The tool back up: the judged nail's 0.15 s wait has begun.
    ASSERT_GE(FramesUntil([&] { return first->Judged() && tool()->toolAnimator->IsInState(0, "Idle"); }), 0);
    const void* judgedAt = model();
    bool reused = false;
    for (int i = 0; i < restarts; ++i) {
      gm->StartLevel(0);
      ts.Step();
      reused = reused || model() == judgedAt;
    }
    ASSERT_GE(FramesUntil([&] { return InputOpen(); }), 0);
    Ref<Obstacle> pending = obstacle();
    ts.Advance(0.5f);
    EXPECT_EQ(model()->CurrentObstacleIndex, 1) << (reused ? "a later model took the judged one's address" : "");
    EXPECT_TRUE(pending);
    EXPECT_EQ(obstacle(), pending.get());
  }
}
