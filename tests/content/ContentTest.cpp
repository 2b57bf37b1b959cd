// The authored content of level play: every prefab, level and the game scene load through the
// engine's loaders (the checker itself runs once, in ContentCheckTest), and levels play to the end in the
// real game scene with presses at the centre of the screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "core/Animator.h"
#include "core/AnimatorController.h"
#include "core/Content.h"
#include "core/Input.h"
#include "core/Prefab.h"
#include "core/Rendering.h"
#include "core/Routine.h"
#include "core/UI.h"
#include "flow/Arena.h"
#include "flow/GameManager.h"
#include "flow/GameTypes.h"
#include "hitting/NailLevel.h"
#include "hitting/NailScrew.h"
#include "hitting/Tool.h"
#include "model/CameraHandler.h"
#include "model/ContentCheck.h"
#include "model/MarkRegion.h"
#include "model/MarksManager.h"
#include "model/Model.h"
#include "model/ModelPart.h"
#include "model/ModelVisuals.h"
#include "support/MarkPlayer.h"
#include "support/TestScene.h"

namespace ng {
namespace {

using testing_support::TestScene;

// Every JSON file of a content folder, as content paths ("levels/stool.json"), sorted.
std::vector<std::string> ContentFiles(const std::string& folder) {
  // Looks at the folder itself and not at its subfolders. Directory order is unspecified, hence
  // the sort, which keeps runs and failure output in the same order. A missing folder throws,
  // while an empty one gives an empty list, so callers check a minimum size.
  std::vector<std::string> out;
  for (const auto& e : std::filesystem::directory_iterator(Content::PathOf(folder))) {
    if (e.path().extension() == ".json") out.push_back(folder + "/" + e.path().filename().string());
  }
  std::sort(out.begin(), out.end());
  return out;
}

// Climbs the parents from t and compares each object with root. The object of t itself counts as
// inside, and a null t gives false.
bool IsInside(const Transform* t, const GameObject* root) {
  for (; t; t = t->parent())
    if (t->gameObject() == root) return true;
  return false;
}

// Base for the tests here: registers the game's component types and loads the materials before a
// prefab is read. The game scene fixture further down builds on it.
class ContentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterGameTypes();
    std::string error;
    ASSERT_TRUE(Materials::LoadFile("materials.json", error)) << error;
  }

  // Records a load failure but still returns, so the caller must test the result before it uses
  // r.root.
  LoadResult Load(const std::string& path) {
    LoadResult r = Assets::LoadPrefab(path);
    EXPECT_TRUE(r) << r.error;
    return r;
  }

  TestScene scene_;
};

// ---- loading -----------------------------------------------------------------------------

TEST_F(ContentTest, EveryPrefabAndLevelLoadsWithItsControllers) {
  std::vector<std::string> files = ContentFiles("prefabs");
  for (const std::string& f : ContentFiles("levels")) files.push_back(f);
  // Without a minimum, the loop below would pass without checking a thing if the folders were
  // empty.
  ASSERT_GE(files.size(), 7u);
  for (const std::string& f : files) {
    SCOPED_TRACE(f);
    LoadResult r = Load(f);
    if (!r) continue;
    // A controller that fails to load leaves its animator inert without failing the prefab.
    for (Animator* a : r.root->GetComponentsInChildren<Animator>(true)) {
      // Checked apart from the load below, so that an animator with no controller named is
      // reported by its object's name.
      ASSERT_FALSE(a->controller().empty()) << a->gameObject()->name();
      EXPECT_NE(AnimatorController::Load(a->controller()), nullptr) << a->controller();
    }
  }
}

TEST_F(ContentTest, ToolTemplatesServeTheirMarkTypeAndAnimateTheirPivot) {
  struct Case {
    const char* file;
    MarkType type;
    bool screwdriver;
  };
  for (const Case& c : {Case{"prefabs/hammer.json", MarkType::NailLevel, false},
                        Case{"prefabs/screwdriver.json", MarkType::NailScrew, true}}) {
    SCOPED_TRACE(c.file);
    LoadResult r = Load(c.file);
    ASSERT_TRUE(r);
    auto* tool = r.root->GetComponent<Tool>();
    ASSERT_NE(tool, nullptr);
    EXPECT_EQ(dynamic_cast<ToolScrewDriver*>(tool) != nullptr, c.screwdriver);
    EXPECT_EQ(dynamic_cast<ToolHammer*>(tool) != nullptr, !c.screwdriver);
    EXPECT_EQ(tool->ToolType, c.type);
    // The controllers key the "Pivot" under the animated object (the hammer's hangs from an
    // "Arm" at the end of its handle, where it swings about), and the tool's events
    // reach the Tool only when the animator sits on the same object.
    ASSERT_TRUE(tool->toolAnimator);
    EXPECT_EQ(tool->toolAnimator->gameObject(), r.root);
    ASSERT_TRUE(tool->toolPivot);
    EXPECT_EQ(tool->toolPivot->gameObject()->name(), "Pivot");
    const Transform* up = tool->toolPivot->parent();
    while (up && up != &r.root->transform()) up = up->parent();
    EXPECT_EQ(up, &r.root->transform());
    EXPECT_TRUE(tool->GalleryPivot);
    EXPECT_FALSE(tool->toolPivot->gameObject()->GetComponentsInChildren<MeshRenderer>().empty());
  }
}

TEST_F(ContentTest, ObstacleTemplatesMoveTheirMeshWithThePivot) {
  struct Case {
    const char* file;
    bool screw;
  };
  for (const Case& c : {Case{"prefabs/nail.json", false}, Case{"prefabs/screw.json", true}}) {
    SCOPED_TRACE(c.file);
    LoadResult r = Load(c.file);
    ASSERT_TRUE(r);
    // This lookup finds the screw too, because NailScrew derives from NailLevel. The cast below is
    // what tells them apart: null for nail.json, not null for screw.json.
    auto* nail = r.root->GetComponent<NailLevel>();
    ASSERT_NE(nail, nullptr);
    EXPECT_EQ(dynamic_cast<NailScrew*>(nail) != nullptr, c.screw);
    // Pins the authored value in both templates, so a change to it in either prefab has to be made
    // here as well.
    EXPECT_EQ(nail->safeExtraHits, 2);
    ASSERT_TRUE(nail->pivot);
    ASSERT_TRUE(nail->mesh);
    EXPECT_TRUE(IsInside(&nail->mesh->transform(), nail->pivot->gameObject()));
    // The tint starts from the idle colour, so the idle colour must be the mesh's own.
    EXPECT_EQ(nail->mesh->EffectiveColor(), nail->idleColor);
    // With equal colours the heat tint would change nothing on screen.
    EXPECT_NE(nail->heatColor, nail->idleColor);
    EXPECT_TRUE(nail->hitParticles);
    ASSERT_TRUE(nail->animator);
    const AnimatorController* ctrl = AnimatorController::Load(nail->animator->controller()).get();
    // Parameters and states are looked up by name and a negative index means not found, so
    // renaming one in the controller shows up here. The state is looked for in layer 0.
    ASSERT_NE(ctrl, nullptr);
    for (const char* p : {"Shatter", "ShowShadowBad", "ShowShadowGood", "ShowShadowPerfect"})
      EXPECT_GE(ctrl->FindParameter(p), 0) << p;
    EXPECT_GE(ctrl->FindState(0, "shattered_nail"), 0);
  }
}

// ---- what the levels hold -----------------------------------------------------------------

// Each level passes the checker in ContentCheckTest.TheGamesContentPasses (once for the whole
// run); here only what the checker does not ask: enough marks, several groups, both tools.
TEST_F(ContentTest, TheLevelsSpanGroupsAndNeedBothTools) {
  std::vector<std::string> levels = ContentFiles("levels");
  ASSERT_GE(levels.size(), 3u);
  std::set<ModelGroup> groups;
  std::set<MarkType> types;
  for (const std::string& f : levels) {
    SCOPED_TRACE(f);
    LoadResult r = Load(f);
    if (!r) continue;
    const Model* model = r.root->GetComponent<Model>();
    ASSERT_NE(model, nullptr);
    groups.insert(model->Group);
    int marks = 0;
    for (const MarkRegion* region : r.root->GetComponentsInChildren<MarkRegion>()) {
      marks += region->MarksNumber;
      types.insert(region->RegionType);
    }
    EXPECT_GE(marks, 4);
  }
  EXPECT_GE(groups.size(), 2u);
  EXPECT_TRUE(types.count(MarkType::NailScrew)) << "no level needs the screwdriver";
  std::vector<ContentProblem> problems;
  EXPECT_TRUE(CheckToolTemplates("scenes/game.json", types, problems));
  for (const ContentProblem& p : problems) ADD_FAILURE() << p.file << ": " << p.message;
}

// ---- the game scene ----------------------------------------------------------------------

class GameSceneTest : public ContentTest {
 protected:
  // The order matters: types and materials first, since the scene needs them to load, then the
  // flag, then the scene, and only then the Arena, which the scene creates.
  void SetUp() override {
    ContentTest::SetUp();
    // A static flag, set before the load so that the scene's components find it false from their
    // start.
    GameManager::RemoteConfigFlag = false;
    LoadResult r = LoadScene("scenes/game.json");
    ASSERT_TRUE(r) << r.error;
    arena_ = Arena::Instance();
    ASSERT_NE(arena_, nullptr);
  }

  bool ReadyForPress() const { return testing_support::ReadyForPress(*arena_); }
  bool Finished() const { return testing_support::LevelFinished(*arena_); }
  // Records the tool type that served each mark.
  void PlayLevel(std::vector<MarkType>& toolPerMark) {
    testing_support::PlayLevelByTouch(scene_, *arena_, &toolPerMark);
  }

  // Not owned. SetUp takes it from the loaded scene and asserts that it is not null, and a fatal
  // failure there keeps the test body from running.
  Arena* arena_ = nullptr;
};

TEST_F(GameSceneTest, WiresTheArenaToolsCameraAndInput) {
  ASSERT_EQ(arena_->tools.size(), 2u);
  for (size_t i = 0; i < arena_->tools.size(); ++i) {
    ASSERT_TRUE(arena_->tools[i]);
    // Ties the position in the list to the mark type: the tool at index 0 must serve the type with
    // value 0, the one at index 1 the type with value 1. Reordering the tools in the scene breaks
    // this.
    EXPECT_EQ(static_cast<size_t>(arena_->tools[i]->ToolType), i);
  }
  EXPECT_TRUE(arena_->levelProgress);
  EXPECT_TRUE(arena_->modelHolder);
  EXPECT_TRUE(arena_->tutorialCanvas);
  EXPECT_TRUE(arena_->confetti);
  EXPECT_TRUE(arena_->moneyHolder);
  EXPECT_TRUE(arena_->moneyAnimator);
  EXPECT_TRUE(arena_->fallSimulatorParticleSystem);
  // The tool rides with the camera pivot from mark to mark.
  CameraHandler* cam = CameraHandler::Instance();
  ASSERT_NE(cam, nullptr);
  ASSERT_TRUE(cam->cameraPivot);
  ASSERT_TRUE(arena_->toolHolder);
  EXPECT_EQ(arena_->toolHolder->parent(), cam->cameraPivot.get());
  ASSERT_TRUE(cam->camShake);
  // The shake has to sit on the camera's own object, not on a parent or child.
  EXPECT_NE(cam->camShake->gameObject()->GetComponent<Camera>(), nullptr);
  EXPECT_TRUE(cam->shadowsLightHolder && cam->shadowsLightHolder->gameObject()->GetComponentInChildren<Light>());

  auto* finger = scene_.scene().FindFirst<FingerInput>();
  ASSERT_NE(finger, nullptr);
  // The scene binds input by target object and operation name. Both are checked, as a binding to
  // another object or a misspelt name would leave presses without effect on the Arena.
  EXPECT_EQ(finger->onFingerDown.target.get(), arena_);
  EXPECT_EQ(finger->onFingerDown.op, "OnUserFingerDown");
  EXPECT_EQ(finger->onFingerUp.target.get(), arena_);
  EXPECT_EQ(finger->onFingerUp.op, "OnUserFingerUp");

  // Every level file is in the game's list.
  GameManager* gm = GameManager::Instance();
  ASSERT_NE(gm, nullptr);
  std::vector<std::string> files = ContentFiles("levels");
  // Equal sizes together with the search below mean that each file is listed once. With 3 files
  // and 3 entries, a level listed twice would leave another file unfound.
  ASSERT_EQ(gm->levels.size(), files.size());
  for (const std::string& f : files) {
    // Compares pointers, which relies on a second load of the same path giving the very template
    // that the list's references hold, not a new copy.
    const Model* tmpl = Assets::LoadPrefab(f).root->GetComponent<Model>();
    EXPECT_NE(std::find_if(gm->levels.begin(), gm->levels.end(), [&](const Ref<Model>& l) { return l.get() == tmpl; }),
              gm->levels.end())
        << f;
  }
}

TEST_F(GameSceneTest, FirstLevelPlaysToTheEndWithEveryNailPerfect) {
  std::vector<MarkType> tools;
  PlayLevel(tools);
  ASSERT_TRUE(Finished());
  const Model* m = arena_->CurrentModel.get();
  EXPECT_EQ(m->NailsProgressPerfect, m->TotalNails);
  // One tool is recorded per mark, so the count shows that no nail was finished without a press
  // being played for it.
  EXPECT_EQ(static_cast<int>(tools.size()), m->TotalNails);
  EXPECT_TRUE(arena_->haltedInteraction);
}

TEST_F(GameSceneTest, FurnitureLevelSwapsToTheScrewdriverAndBack) {
  GameManager* gm = GameManager::Instance();
  ASSERT_NE(gm, nullptr);
  auto furniture = std::find_if(gm->levels.begin(), gm->levels.end(),
                                [](const Ref<Model>& l) { return l && l->Group == ModelGroup::Furniture; });
  ASSERT_NE(furniture, gm->levels.end());
  // Let the first level come up, then start the furniture model in its place.
  ASSERT_TRUE(scene_.StepUntil([&] { return ReadyForPress(); }, 600));
  StartRoutine(arena_, arena_->StartGame(*furniture));
  std::vector<MarkType> tools;
  PlayLevel(tools);
  ASSERT_TRUE(Finished());
  const Model* m = arena_->CurrentModel.get();
  EXPECT_EQ(m->NailsProgressPerfect, m->TotalNails);
  EXPECT_NE(std::find(tools.begin(), tools.end(), MarkType::NailScrew), tools.end());
  EXPECT_NE(std::find(tools.begin(), tools.end(), MarkType::NailLevel), tools.end());
}

TEST_F(GameSceneTest, AirplanePlaysToTheEndAndSpinsItsPropellerWhenPresented) {
  GameManager* gm = GameManager::Instance();
  ASSERT_NE(gm, nullptr);
  // Finds the plane by the kind of its visuals. An entry without visuals gives a null cast and is
  // passed over.
  auto plane = std::find_if(gm->levels.begin(), gm->levels.end(), [](const Ref<Model>& l) {
    return l && dynamic_cast<AirplaneVisuals*>(l->modelVisuals.get());
  });
  ASSERT_NE(plane, gm->levels.end());
  // Waits until the level that the scene starts by itself accepts a press, so that the plane
  // replaces a level that is fully up and not one still being started.
  ASSERT_TRUE(scene_.StepUntil([&] { return ReadyForPress(); }, 600));
  StartRoutine(arena_, arena_->StartGame(*plane));
  std::vector<MarkType> tools;
  PlayLevel(tools);
  ASSERT_TRUE(Finished());
  Model* m = arena_->CurrentModel.get();
  EXPECT_EQ(m->NailsProgressPerfect, m->TotalNails);
  // Taken from the model in play and not from the list entry, which is only the template it was
  // made from.
  auto* visuals = dynamic_cast<AirplaneVisuals*>(m->modelVisuals.get());
  ASSERT_NE(visuals, nullptr);
  ASSERT_TRUE(visuals->propeller);
  // The propeller reference must point into this copy of the model. One still pointing into the
  // template would turn an object that is not on screen.
  EXPECT_TRUE(IsInside(visuals->propeller.get(), m->gameObject()));
  // Kept as a value before the presentation starts, so it can be compared with the rotation after
  // it.
  const Quaternion rest = visuals->propeller->localRotation();
  m->PresentFinished();
  scene_.Advance(1);
  const Quaternion turned = visuals->propeller->localRotation();
  EXPECT_GT(Quaternion::Angle(rest, turned), 1.0f);
  // It turns about its own forward axis, so the blades stay in their plane.
  EXPECT_NEAR(Vector3::Dot(turned * Vector3::forward(), rest * Vector3::forward()), 1.0f, 1e-3f);
}

}  // namespace
}  // namespace ng
