// The camera handler on the fixed 1/60 s clock: gliding onto marks (0.5 s, the authored curve
// and OutCirc), stopping the tool on a change of mark type, the presentation swing (1 s), the
// light's reset, and the shake's frames, origin and ownership; the framing's solve (CameraFit)
// and the base's fade with the view's turn (BaseFade).
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "core/Animator.h"
#include "core/AnimatorController.h"
#include "core/Easing.h"
#include "core/GameObject.h"
#include "core/Random.h"
#include "core/Rendering.h"
#include "core/Routine.h"
#include "core/Transform.h"
#include "flow/Arena.h"
#include "hitting/Tool.h"
#include "model/BaseFade.h"
#include "model/CameraFit.h"
#include "model/CameraHandler.h"
#include "model/Model.h"
#include "support/MathExpect.h"
#include "support/TestScene.h"

using namespace ng;
using ng::testing_support::ExpectNear;
using ng::testing_support::TestScene;

namespace {

constexpr float kDt = 1.0f / 60.0f;

// Compares by the angle between the two rotations rather than by components, so the tolerance is a
// real turn of 0.05 degrees whatever the axis.
void ExpectSameRotation(Quaternion a, Quaternion b, const std::string& what = "") {
  EXPECT_LT(Quaternion::Angle(a, b), 0.05f) << what;
}

// The tool's animator only needs the parameters the camera touches; nothing consumes "Away",
// so it stays set once fired.
const char* kToolController = R"({
  "parameters": {"Press": "bool", "Away": "trigger"},
  "layers": [{"default": "Idle", "states": {"Idle": {}}}]
})";

// Arena (with a hammer as its current tool), CameraHandler, Pivot > Camera (CameraShake),
// LightHolder, LightDirection.
struct CameraRig {
  // These are plain pointers to objects the scene holds. Clearing the scene or destroying an
  // object leaves them dangling, so a rig must not be reused after that.
  Arena* arena = nullptr;
  Tool* tool = nullptr;
  Animator* toolAnim = nullptr;
  CameraHandler* handler = nullptr;
  Transform* pivot = nullptr;
  Transform* camera = nullptr;
  CameraShake* shake = nullptr;
  Transform* light = nullptr;
  Transform* lightDirection = nullptr;
};

// Wires by hand the references the tests rely on. The handler gets no arena pointer here, so the
// tool and the model reach it through what is set on the Arena object.
CameraRig MakeRig() {
  CameraRig r;
  r.arena = GameObject::Create("Arena")->AddComponent<Arena>();
  GameObject* toolGo = GameObject::Create("Hammer");
  r.toolAnim = toolGo->AddComponent<Animator>();
  std::string error;
  r.toolAnim->SetController(AnimatorController::FromJson(Json::parse(kToolController), "tool.json", error));
  EXPECT_TRUE(error.empty()) << error;
  r.tool = toolGo->AddComponent<ToolHammer>();
  r.tool->toolAnimator = r.toolAnim;
  r.arena->CurrentTool = r.tool;

  GameObject* pivot = GameObject::Create("Pivot");
  r.pivot = &pivot->transform();
  GameObject* cam = GameObject::Create("Camera", r.pivot);
  // The shake tests repeat this local position as their origin, so a change here must be made
  // there too.
  cam->transform().SetLocalPosition({0, 1, -5});
  r.camera = &cam->transform();
  r.shake = cam->AddComponent<CameraShake>();
  r.light = &GameObject::Create("LightHolder")->transform();
  r.lightDirection = &GameObject::Create("LightDirection")->transform();
  // Must differ from the light holder's own starting rotation, which is identity. Otherwise the
  // light's turn, and Reset undoing it, could not be observed.
  r.lightDirection->SetLocalEulerAngles({50, -30, 0});

  GameObject* handlerGo = GameObject::Create("CameraHandler");
  r.handler = handlerGo->AddComponent<CameraHandler>();
  r.handler->cameraPivot = r.pivot;
  r.handler->camShake = r.shake;
  r.handler->shadowsLightHolder = r.light;
  r.handler->presentationLightDirection = r.lightDirection;
  // A curve that is easy to tell from any standard easing: 90% of the way at half time.
  r.handler->easeCurve = AnimationCurve{{0, 0, 0, 0}, {0.5f, 0.9f, 0, 0}, {1, 1, 0, 0}};
  return r;
}

// The last field is the same for all marks, so test cases differ just in type, position and
// facing.
MarkDetails Mark(MarkType type, Vector3 position, Vector3 euler) {
  return MarkDetails{type, position, Quaternion::Euler(euler), 2};
}

// gtest builds a new fixture for each test, so tests do not share a scene. A test that makes
// several rigs has to clear the scene between them itself.
struct CameraTest : ::testing::Test {
  TestScene ts;
};

}  // namespace

TEST_F(CameraTest, GoToMarkStopsTheToolOnlyWhenTheMarkTypeChanges) {
  struct Case {
    const char* what;
    std::vector<MarkType> marks;
    std::vector<bool> stoppedAfter;  // was the tool told to stop at that mark
  };
  const MarkType N = MarkType::NailLevel, S = MarkType::NailScrew;
  const Case cases[] = {
      {"the first mark never stops it, even a screw", {S}, {false}},
      {"same type twice", {N, N}, {false, false}},
      {"hammer then screw", {N, S}, {false, true}},
      {"screw, screw, hammer, hammer", {S, S, N, N}, {false, false, true, false}},
  };
  for (const Case& c : cases) {
    // A new rig per case puts currentType back to None, which is what makes the case's first mark
    // a first mark.
    CameraRig r = MakeRig();
    EXPECT_EQ(r.handler->currentType, MarkType::None);
    for (size_t i = 0; i < c.marks.size(); ++i) {
      // Set again before each mark so that a cleared flag can be blamed on this one call. In the
      // screw, screw, hammer, hammer case the third mark clears it. Without this line the fourth
      // would still read as stopped, where false is expected.
      r.toolAnim->SetBool("Press", true);
      r.handler->GoToMark(Mark(c.marks[i], {0, 0, 0}, {}));
      EXPECT_EQ(!r.toolAnim->GetBool("Press"), c.stoppedAfter[i]) << c.what << ", mark " << i;
      EXPECT_EQ(r.handler->currentType, c.marks[i]) << c.what;
    }
    // Removes this case's arena and tool before the next MakeRig, so two arenas never exist
    // together.
    ts.scene().Clear();
  }
}

TEST_F(CameraTest, GoToMarkGlidesOver05sOnTheCurveAndOutCirc) {
  CameraRig r = MakeRig();
  // Starting from the origin with no rotation makes the expected position simply the target times
  // the curve's value.
  r.pivot->SetPosition({0, 0, 0});
  Vector3 target{4, 2, -2};
  Quaternion end = Quaternion::Euler({30, 60, 0});
  r.handler->GoToMark(Mark(MarkType::NailLevel, target, {30, 60, 0}));
  // 15 steps of 1/60 s are 0.25 s, half of the 0.5 s glide. The curve gives 0.9 there, so the
  // pivot should be at {3.6, 1.8, -1.8}.
  ts.Step(15);
  ExpectNear(r.pivot->position(), target * 0.9f, 1e-3f, "90% of the way at half time (curve)");
  // The turn does not follow the authored curve. OutCirc at 0.5 is the square root of 0.75, about
  // 0.866, which the tolerance easily tells from the curve's 0.9.
  ExpectSameRotation(r.pivot->rotation(),
                     Quaternion::Slerp(Quaternion::identity(), end, EaseFunction(Ease::OutCirc)(0.5f)),
                     "rotation on OutCirc");
  ts.Step(15);
  ExpectNear(r.pivot->position(), target, 1e-4f, "arrived after 0.5 s");
  ExpectSameRotation(r.pivot->rotation(), end, "turned after 0.5 s");
}

TEST_F(CameraTest, OverlappingMovesEndOnTheNewestMarkAndAnEmptyCurveStillArrives) {
  CameraRig r = MakeRig();
  r.handler->GoToMark(Mark(MarkType::NailLevel, {10, 0, 0}, {0, 90, 0}));
  ts.Step(10);
  r.handler->GoToMark(Mark(MarkType::NailLevel, {0, 0, 10}, {0, -45, 0}));
  // Step 30 in all: the first move's 0.5 s are up, while the second, begun at step 10, is 20 of
  // its 30 steps in. The older move's end must not be taken for the newer one's.
  ts.Step(20);
  EXPECT_GT(Vector3::Distance(r.pivot->position(), {0, 0, 10}), 0.01f) << "the newer move is still under way";
  ts.Step(10);
  ExpectNear(r.pivot->position(), {0, 0, 10}, 1e-4f, "newest mark");
  ExpectSameRotation(r.pivot->rotation(), Quaternion::Euler({0, -45, 0}), "newest facing");

  // A curve without keys has no value to steer by, so this checks that the end position is reached
  // without its help.
  r.handler->easeCurve = AnimationCurve{};
  r.handler->GoToMark(Mark(MarkType::NailLevel, {1, 1, 1}, {}));
  ts.Advance(0.5f);
  ExpectNear(r.pivot->position(), {1, 1, 1}, 1e-4f, "an unauthored curve does not hold the pivot");
}

TEST_F(CameraTest, GoToPresentationTurnsTheLightMovesToThePivotOver1sAndSendsTheToolAway) {
  CameraRig r = MakeRig();
  GameObject* modelGo = GameObject::Create("Model");
  auto* model = modelGo->AddComponent<Model>();
  GameObject* present = GameObject::Create("PresentationPivot", &modelGo->transform());
  modelGo->transform().SetPosition({0, 0, 5});
  // The model is not rotated, so the world position is {0, 0, 5} + {2, 3, 0} = {2, 3, 5}. Using
  // the local position by mistake would miss the target by 5 in z.
  present->transform().SetLocalPosition({2, 3, 0});
  present->transform().SetLocalEulerAngles({20, 180, 0});
  model->presentationPivot = &present->transform();
  r.arena->CurrentModel = model;
  Vector3 from{1, 0, 0};
  r.pivot->SetPosition(from);

  r.handler->GoToPresentation();
  EXPECT_TRUE(r.toolAnim->GetBool("Away"));
  // 30 steps are half of the 1 s swing. InOutQuint gives 0.5 at half time, so the pivot should be
  // midway between {1, 0, 0} and {2, 3, 5}, at {1.5, 1.5, 2.5}.
  ts.Step(30);
  ExpectNear(r.pivot->position(), Vector3::LerpUnclamped(from, {2, 3, 5}, EaseFunction(Ease::InOutQuint)(0.5f)), 1e-3f,
             "InOutQuint half way");
  ExpectSameRotation(
      r.light->localRotation(),
      Quaternion::Slerp(Quaternion::identity(), r.lightDirection->localRotation(), EaseFunction(kDefaultEase)(0.5f)),
      "light on the default easing");
  ts.Step(30);
  ExpectNear(r.pivot->position(), {2, 3, 5}, 1e-4f, "at the presentation pivot");
  ExpectSameRotation(r.pivot->rotation(), present->transform().rotation(), "facing as the presentation pivot");
  ExpectSameRotation(r.light->localRotation(), r.lightDirection->localRotation(), "light turned");

  // Set to something other than None, so that a Reset which also cleared the mark type would be
  // noticed.
  r.handler->currentType = MarkType::NailScrew;
  r.handler->Reset();
  // No step has run since Reset, so the light has to snap back inside the call rather than ease
  // back.
  ExpectSameRotation(r.light->localRotation(), Quaternion::identity(), "light back at once");
  EXPECT_EQ(r.handler->currentType, MarkType::NailScrew) << "Reset leaves the mark type";
}

TEST_F(CameraTest, GoToPresentationWithoutAModelStillTurnsTheLight) {
  CameraRig r = MakeRig();
  r.pivot->SetPosition({1, 2, 3});
  r.handler->GoToPresentation();
  ts.Advance(1);
  // Zero tolerance: without a model the pivot must not move at all, not even by rounding.
  ExpectNear(r.pivot->position(), {1, 2, 3}, 0, "nowhere to go");
  ExpectSameRotation(r.light->localRotation(), r.lightDirection->localRotation());
}

TEST_F(CameraTest, ShakeOffsetsNineFramesWithinMagnitudeThenRestores) {
  CameraRig r = MakeRig();
  const Vector3 origin{0, 1, -5};
  ts.Step();  // the shake counts frame times: give it a frame behind it, as in play
  // Each round starts from where the last one left the camera, so repeating shows up an origin
  // that drifts from shake to shake.
  for (int round = 0; round < 20; ++round) {
    r.handler->Shake();
    for (int frame = 0; frame < 9; ++frame) {
      // Frame 0 is checked without a step because Shake applies its first offset inside the call.
      // Eight steps then give frames 1 to 8, and the ninth step, after the loop, restores the
      // camera.
      if (frame > 0) ts.Step();
      Vector3 p = r.camera->localPosition();
      Vector3 d = p - origin;
      // The limit holds per axis, so a diagonal offset may be up to about 0.28 long. The small
      // addition allows for float rounding.
      EXPECT_LE(std::fabs(d.x), 0.2f + 1e-6f) << "frame " << frame;
      EXPECT_LE(std::fabs(d.y), 0.2f + 1e-6f) << "frame " << frame;
      EXPECT_EQ(p.z, origin.z);
      EXPECT_GT(d.magnitude(), 0) << "offset on frame " << frame;
    }
    ts.Step();
    // Compared exactly: the saved position itself has to come back, as subtracting an offset could
    // leave a rounding error.
    EXPECT_EQ(r.camera->localPosition(), origin) << "restored on the tenth frame, round " << round;
    EXPECT_EQ(RunningRoutineCount(r.handler), 0);
  }
}

TEST_F(CameraTest, AShakeOverARunningShakeKeepsTheDisplacedOrigin) {
  CameraRig r = MakeRig();
  const Vector3 origin{0, 1, -5};
  ts.Step();
  r.handler->Shake();
  ts.Step(4);
  r.handler->Shake();
  // The first shake puts the true origin back 9 steps after its start. The second began at step 4
  // and took the displaced position as its origin, so it restores that at step 13. Twenty steps
  // outlast both, and the camera stays displaced.
  ts.Step(20);
  Vector3 d = r.camera->localPosition() - origin;
  EXPECT_GT(d.magnitude(), 0) << "left at the first shake's offset";
  EXPECT_LE(std::fabs(d.x), 0.2f + 1e-6f);
  EXPECT_LE(std::fabs(d.y), 0.2f + 1e-6f);
  EXPECT_EQ(d.z, 0);
}

TEST_F(CameraTest, TheShakeBelongsToTheHandler) {
  {
    CameraRig r = MakeRig();
    r.handler->Shake();
    ts.Step(2);
    EXPECT_EQ(RunningRoutineCount(r.handler), 1);
    // The routine runs on the handler although the CameraShake component sits on the camera, so
    // the handler's lifetime decides when it stops.
    EXPECT_EQ(RunningRoutineCount(r.shake), 0);
    Vector3 held = r.camera->localPosition();
    // Destroying the handler drops the routine before its restoring step, so the camera is
    // expected to keep its current offset instead of returning to the origin.
    Destroy(r.handler->gameObject());
    ts.Step(10);
    EXPECT_EQ(r.camera->localPosition(), held) << "stopped with the handler, where it was";
    ts.scene().Clear();
  }
  {
    CameraRig r = MakeRig();
    r.handler->Shake();
    ts.Step(2);
    // From here r.camera and r.shake point at a destroyed object, so the checks below go through
    // the handler alone.
    Destroy(r.camera->gameObject());  // the camera goes mid-shake: the routine ends quietly
    ts.Step(10);
    EXPECT_EQ(RunningRoutineCount(r.handler), 0);
    r.handler->Shake();  // no camera any more: nothing to shake
    EXPECT_EQ(RunningRoutineCount(r.handler), 0);
  }
}

namespace {

// Where the points land on the screen of a camera at `position` turned `rotation`, in NDC.
struct Spread {
  // The bounds start inside out so that the first point replaces all four.
  float xMin = 1e9f, xMax = -1e9f, yMin = 1e9f, yMax = -1e9f;
};
Spread Project(const std::vector<Vector3>& pts, Vector3 position, Quaternion rotation, float fov, float aspect) {
  Spread s;
  // Half the vertical angle sets the height seen at depth 1, and the aspect scales it to the
  // width. At 55 degrees and 0.5625 that is about 0.521 up and 0.293 across.
  const float tanV = std::tan(fov * 0.5f * 3.14159265f / 180), tanH = tanV * aspect;
  for (const Vector3& p : pts) {
    // Undoing the camera's rotation puts the point in camera space, with z as depth. The depth is
    // checked before the division below because a point behind the camera would come out mirrored
    // and could still look framed.
    Vector3 v = Quaternion::Inverse(rotation) * (p - position);
    EXPECT_GT(v.z, 0.99f) << "in front of the camera";
    const float x = v.x / (v.z * tanH), y = v.y / (v.z * tanV);
    s.xMin = std::min(s.xMin, x), s.xMax = std::max(s.xMax, x), s.yMin = std::min(s.yMin, y),
    s.yMax = std::max(s.yMax, y);
  }
  return s;
}

}  // namespace

TEST_F(CameraTest, TheFitTouchesTheAreaOnTheAxisThatBindsAndKeepsTheShareAboveOnTheOther) {
  // A tall box and a flat one, seen from the game's corner and from straight above, on a phone,
  // a landscape window and a square.
  const std::vector<Vector3> tall = {{-1, 0, -1}, {1, 0, -1}, {-1, 0, 1}, {1, 0, 1},
                                     {-1, 9, -1}, {1, 9, -1}, {-1, 9, 1}, {1, 9, 1}};
  const std::vector<Vector3> flat = {{-4, 0, -3}, {4, 0, -3}, {-4, 0, 3}, {4, 0, 3},
                                     {-4, 1, -3}, {4, 1, -3}, {-4, 1, 3}, {4, 1, 3}};
  // In screen units where the edges are -1 and 1. The area is off centre vertically, its middle
  // being at -0.1, so a fit that merely centred the subject on the screen would not pass.
  const CameraFit::Area area{-0.9f, 0.9f, -0.7f, 0.5f};
  for (const auto* pts : {&tall, &flat})
    for (Vector3 euler : {Vector3{26, -49.4f, 0}, Vector3{89, 0, 0}, Vector3{10, 30, 20}})
      for (float aspect : {0.5625f, 1.6f, 1.0f}) {
        const std::string what = std::string(pts == &tall ? "tall" : "flat") + " at aspect " + std::to_string(aspect) +
                                 " turned " + std::to_string(euler.x) + "," + std::to_string(euler.y);
        const Quaternion rot = Quaternion::Euler(euler);
        Vector3 at;
        // The rotation is given and Solve finds just the position. A failure ends the test here,
        // since there would be no position to project.
        ASSERT_TRUE(CameraFit::Solve(pts->data(), static_cast<int>(pts->size()), rot, 55, aspect, area, 0.2f, 1, at));
        // Projects the points again with the test's own maths, so the solver is not checked
        // against itself.
        Spread s = Project(*pts, at, rot, 55, aspect);
        constexpr float kEps = 2e-3f;
        EXPECT_GE(s.xMin, area.xMin - kEps) << what;
        EXPECT_LE(s.xMax, area.xMax + kEps) << what;
        EXPECT_GE(s.yMin, area.yMin - kEps) << what;
        EXPECT_LE(s.yMax, area.yMax + kEps) << what;
        // An axis binds when the subject touches both of its edges. Touching one edge is not
        // enough, as the camera could then still move closer after shifting sideways.
        const bool acrossBinds = std::fabs(s.xMin - area.xMin) < kEps && std::fabs(s.xMax - area.xMax) < kEps;
        const bool upDownBinds = std::fabs(s.yMin - area.yMin) < kEps && std::fabs(s.yMax - area.yMax) < kEps;
        EXPECT_TRUE(acrossBinds || upDownBinds) << what << ": the subject touches both edges of one axis (it fills)";
        if (!acrossBinds) {
          // Across, the spare width is split evenly, so the gaps on the left and right should
          // match.
          EXPECT_NEAR(s.xMin - area.xMin, area.xMax - s.xMax, 0.05f) << what << ": centred across";
        }
        if (!upDownBinds) {
          EXPECT_LT(area.yMax - s.yMax, s.yMin - area.yMin) << what << ": less of the spare height above than below";
        }
      }
  Vector3 unused;
  EXPECT_FALSE(CameraFit::Solve(nullptr, 0, Quaternion::identity(), 55, 1, area, 0.2f, 1, unused))
      << "nothing to frame";
}

TEST_F(CameraTest, ThePresentationAsksTheFitToFrameThePresentedModelAndTheNextMarkTheWork) {
  CameraRig r = MakeRig();
  GameObject* arm = GameObject::Create("Arm", r.pivot);
  // The rig sets no field that links the handler to this component, so the checks below also show
  // that the two find each other.
  auto* fit = arm->AddComponent<CameraFit>();
  r.handler->GoToMark(Mark(MarkType::NailLevel, {0, 0, 0}, {}));
  EXPECT_FALSE(fit->presenting());
  r.handler->GoToPresentation();
  // Read before any step: the switch to presenting happens in the call, not at the end of the
  // swing. It does not need a current model either, as this arena has none.
  EXPECT_TRUE(fit->presenting());
  ts.Advance(1);
  r.handler->GoToMark(Mark(MarkType::NailLevel, {1, 0, 0}, {}));
  EXPECT_FALSE(fit->presenting()) << "the next level's first mark";
}

TEST_F(CameraTest, TheBaseFadesOutWhileTheViewIsTurnedAwayFromUpright) {
  GameObject* pivot = GameObject::Create("Pivot");
  GameObject* table = GameObject::Create("Table");
  auto* mr = table->AddComponent<MeshRenderer>();
  ASSERT_TRUE(mr->SetMesh("cylinder"));
  Materials::Register({.name = "TestWood", .color = {0.8f, 0.6f, 0.4f, 1}});
  ASSERT_TRUE(mr->SetMaterial("TestWood"));
  // Holding the authored material lets the checks below compare by identity, and show at the end
  // that fading did not alter it.
  const std::shared_ptr<Material> authored = mr->sharedMaterial;
  auto* fade = table->AddComponent<BaseFade>();
  fade->view = &pivot->transform();
  struct Case {
    Vector3 euler;
    bool drawn, blended;
  };
  // The cases run in order on the same table, so the last one also proves that the base comes back
  // after being hidden.
  const Case cases[] = {
      {{0, 0, 0}, true, false},      // upright
      {{0, 120, 8}, true, false},    // a small turn, about any yaw
      {{24, 0, 0}, true, true},      // half way: blended
      {{0, 0, -90}, false, false},   // on its side: not drawn
      {{180, 0, 0}, false, false},   // upside down
      {{0, 49.4f, 0}, true, false},  // the presentation: back as authored
  };
  for (const Case& c : cases) {
    pivot->transform().SetLocalEulerAngles(c.euler);
    // The fade follows the view during a frame's update, so the new angle shows after a step.
    ts.Step();
    const std::string what =
        std::to_string(c.euler.x) + "," + std::to_string(c.euler.y) + "," + std::to_string(c.euler.z);
    EXPECT_EQ(mr->enabled(), c.drawn) << what;
    if (!c.drawn) continue;
    // DrawMaterial is what the renderer draws with, which during a fade is not the authored
    // material. That one has to stay opaque, since other renderers may share it.
    EXPECT_EQ(mr->DrawMaterial().transparent, c.blended) << what;
    if (c.blended) {
      // The wide margins ask for a truly partial alpha without tying the test to the exact fade
      // angles.
      EXPECT_GT(mr->DrawMaterial().color.a, 0.05f) << what;
      EXPECT_LT(mr->DrawMaterial().color.a, 0.95f) << what;
    } else {
      EXPECT_EQ(mr->sharedMaterial, authored) << what << ": the authored material, untouched";
    }
  }
  EXPECT_FALSE(authored->transparent) << "the shared material is never changed";
}
