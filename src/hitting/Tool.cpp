#include "hitting/Tool.h"

#include <algorithm>

#include "core/Transform.h"
#include "core/Tween.h"
#include "flow/Arena.h"
#include "flow/GameManager.h"
#include "hitting/Obstacle.h"
#include "model/Model.h"

namespace ng {

void Tool::Describe(TypeBuilder<Tool>& t) {
  t.Field("Type", &Tool::ToolType)
      .Field("toolAnimator", &Tool::toolAnimator)
      .Field("GalleryPivot", &Tool::GalleryPivot)
      .Field("toolPivot", &Tool::toolPivot)
      .Op("UserEndPress", &Tool::UserEndPress)
      .Op("GoMistake", &Tool::GoMistake)
      .Op("StopMoving", &Tool::StopMoving)
      .Op("Show", &Tool::Show)
      .Op("GoAway", &Tool::GoAway)
      .Op("ToolIsDown", &Tool::ToolIsDown)
      .Op("ToolIsUp", &Tool::ToolIsUp)
      .Op("ToolIsIdle", &Tool::ToolIsIdle)
      .Op("NotePerfectNail", &Tool::NotePerfectNail);
}

Tool::~Tool() = default;

float Tool::initialSpeed() const { return std::max(GameManager::HammerSpeed() - 0.4f, kMinPressSpeed); }

bool Tool::UserStartPress() {
  Animator* a = toolAnimator.get();
  if (!a) return false;
  if (!a->IsInState(0, "Idle") && a->GetNormalizedTime(0) <= 0.6f) return false;
  a->SetBool("Press", true);
  a->SetFloat("press_speed", std::max(currentSpeed, kMinPressSpeed));
  return true;
}

void Tool::UserEndPress() {
  // A press released before the tool left its rest pose (down and up in the same frame: a quick
  // tap) drove nothing and no stroke will report back, so the tool is free again at once.
  Animator* a = toolAnimator.get();
  const bool neverStruck = a && a->IsInState(0, "Idle");
  StopMoving();
  if (neverStruck) ToolIsIdle();
}

void Tool::GoMistake() {
  if (Animator* a = toolAnimator.get()) a->SetTrigger("Mistake");
  currentSpeed = initialSpeed();
  StopMoving();
}

void Tool::StopMoving() {
  if (Animator* a = toolAnimator.get()) a->SetBool("Press", false);
}

void Tool::UpdateHeightAnimated(bool /*onInit*/) { MoveToHeight(0.5f * CurrentObstacleY(), 0.2f); }

void Tool::Show() {
  currentSpeed = initialSpeed();
  if (Animator* a = toolAnimator.get()) a->SetTrigger("Show");
}

void Tool::GoAway() {
  if (Animator* a = toolAnimator.get()) a->SetTrigger("Away");
}

void Tool::ToolIsDown() {
  if (Arena* arena = Arena::Instance()) arena->ToolIsDown();
}

void Tool::ToolIsUp() {
  if (Arena* arena = Arena::Instance()) arena->ToolIsUp();
}

void Tool::ToolIsIdle() {
  if (Arena* arena = Arena::Instance()) arena->ToolIsIdle();
}

void Tool::UpdateHeightNow(float y) {
  Vector3 p = transform().localPosition();
  p.y = y;
  transform().SetLocalPosition(p);
}

void Tool::NotePerfectNail() {
  // The cap keeps to the floor too, so a tiny tuned speed never pulls a press below it.
  currentSpeed = std::min(currentSpeed + 0.2f, std::max(GameManager::HammerSpeed(), kMinPressSpeed));
}

float Tool::CurrentObstacleY() {
  Arena* arena = Arena::Instance();
  if (!arena) return 0;
  Model* model = arena->CurrentModel.get();
  if (!model) return 0;
  Obstacle* obstacle = model->CurrentObstacle.get();
  return obstacle ? obstacle->Y() : 0;
}

void Tool::MoveToHeight(float y, float duration) { Tweens::LocalMove(transform(), Vector3{0, y, 0}, duration); }

// ---- hammer ----

float ToolHammer::initialSpeed() const { return std::max(GameManager::HammerSpeed() - 0.4f, kMinPressSpeed); }

void ToolHammer::UpdateHeightAnimated(bool /*onInit*/) { MoveToHeight(0.7f * CurrentObstacleY(), 0.2f); }

// ---- screwdriver ----

void ToolScrewDriver::UpdateHeightAnimated(bool onInit) {
  // Between hits the screw carries the screwdriver itself.
  if (onInit) MoveToHeight(CurrentObstacleY(), 0.5f);
}

}  // namespace ng
