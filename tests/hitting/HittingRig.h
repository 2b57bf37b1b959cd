// Small scene pieces shared by the hitting tests: tools on the real tool controllers, nails and
// screws with a real animator, and the Arena + Model pair the obstacles and tools talk to.
#pragma once
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <type_traits>

#include "core/Animator.h"
#include "core/AnimatorController.h"
#include "core/GameObject.h"
#include "core/Particles.h"
#include "core/Rendering.h"
#include "flow/Arena.h"
#include "hitting/NailLevel.h"
#include "hitting/NailScrew.h"
#include "hitting/Tool.h"
#include "model/Model.h"
#include "screens/NailFeedbackDisplay.h"

namespace ng::hitting_test {

// Counts the tool animation's notifications (the animator calls every component that has them).
class NotificationProbe : public Component {
  NG_COMPONENT(NotificationProbe, Component)
 public:
  int downs = 0, ups = 0, idles = 0;
  void ToolIsDown() { ++downs; }
  void ToolIsUp() { ++ups; }
  void ToolIsIdle() { ++idles; }
  static void Describe(TypeBuilder<NotificationProbe>& t) {
    t.Op("ToolIsDown", &NotificationProbe::ToolIsDown)
        .Op("ToolIsUp", &NotificationProbe::ToolIsUp)
        .Op("ToolIsIdle", &NotificationProbe::ToolIsIdle);
  }
};

// A tool like the templates: the component and its animator on the root, the animated "Pivot"
// below it.
template <class T>
T* MakeTool(const char* controller, Transform* parent = nullptr) {
  GameObject* go = GameObject::Create("Tool", parent);
  GameObject* pivot = GameObject::Create("Pivot", &go->transform());
  auto* animator = go->AddComponent<Animator>();
  animator->SetController(controller);
  T* tool = go->AddComponent<T>();
  tool->ToolType = std::is_same_v<T, ToolScrewDriver> ? MarkType::NailScrew : MarkType::NailLevel;
  tool->toolAnimator = animator;
  tool->toolPivot = &pivot->transform();
  return tool;
}

// The nail's own animation contract: the verdict triggers and the frozen shatter state. No
// transition consumes the shadow triggers, so a test can read which were fired.
inline std::shared_ptr<const AnimatorController> NailController() {
  static const char* kJson = R"({
    "parameters": {"Shatter": "trigger", "ShowShadowBad": "trigger", "ShowShadowGood": "trigger",
                   "ShowShadowPerfect": "trigger"},
    "clips": {"Rest": {"length": 1}, "Shatter": {"length": 1}},
    "layers": [{"name": "Base", "default": "Rest",
                "states": {"Rest": {"clip": "Rest"}, "shattered_nail": {"clip": "Shatter"}}}]})";
  std::string error;
  return AnimatorController::FromJson(Json::parse(kJson), "nail-test", error);
}

// A nail (or screw) like the templates: root with the component and its animator, "Pivot" with
// the mesh and the sparks below it.
template <class T>
T* MakeObstacle(Transform* parent = nullptr) {
  GameObject* go = GameObject::Create("Obstacle", parent);
  GameObject* pivot = GameObject::Create("Pivot", &go->transform());
  GameObject* meshGo = GameObject::Create("Mesh", &pivot->transform());
  GameObject* sparksGo = GameObject::Create("Sparks", &pivot->transform());
  auto* animator = go->AddComponent<Animator>();
  animator->SetController(NailController());
  auto* mesh = meshGo->AddComponent<MeshRenderer>();
  mesh->SetMesh("cylinder");
  auto* sparks = sparksGo->AddComponent<ParticleSystem>();
  sparks->playOnAwake = false;
  T* o = go->AddComponent<T>();
  o->pivot = &pivot->transform();
  o->animator = animator;
  o->mesh = mesh;
  o->hitParticles = sparks;
  o->idleColor = Color{0.5f, 0.5f, 0.5f, 1};
  o->heatColor = Color{1, 0.3f, 0, 1};
  return o;
}

// The Arena and a model whose current obstacle the test sets; enough for the tools' height
// reads, the screw's tool and the nails' break question.
struct ArenaRig {
  Arena* arena = nullptr;
  Model* model = nullptr;
  NailFeedbackDisplay* display = nullptr;
  Text* label = nullptr;
  GameObject* holder = nullptr;

  ArenaRig() {
    arena = GameObject::Create("Arena")->AddComponent<Arena>();
    model = GameObject::Create("Model")->AddComponent<Model>();
    arena->CurrentModel = model;
    GameObject* displayGo = GameObject::Create("Verdict");
    holder = GameObject::Create("Holder", &displayGo->transform());
    label = holder->AddComponent<Text>();
    display = displayGo->AddComponent<NailFeedbackDisplay>();
    display->holder = holder;
    display->label = label;
  }
  // Forgets what the display showed so far.
  void ClearDisplay() {
    label->text = "<none>";
    holder->SetActive(false);
  }
  bool DisplayShown() const { return holder->activeSelf(); }
};

}  // namespace ng::hitting_test
