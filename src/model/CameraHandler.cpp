#include "model/CameraHandler.h"

#include "core/Easing.h"
#include "core/Random.h"
#include "core/Time.h"
#include "core/Transform.h"
#include "core/Tween.h"
#include "flow/Arena.h"
#include "hitting/Tool.h"
#include "model/CameraFit.h"
#include "model/Model.h"

namespace ng {

void CameraHandler::Describe(TypeBuilder<CameraHandler>& t) {
  t.Field("cameraPivot", &CameraHandler::cameraPivot)
      .Field("easeCurve", &CameraHandler::easeCurve)
      .Field("camShake", &CameraHandler::camShake)
      .Field("shadowsLightHolder", &CameraHandler::shadowsLightHolder)
      .Field("presentationLightDirection", &CameraHandler::presentationLightDirection)
      .Field("currentType", &CameraHandler::currentType)
      .Op("GoToPresentation", &CameraHandler::GoToPresentation)
      .Op("Reset", &CameraHandler::Reset)
      .Op("Shake", &CameraHandler::Shake);
}

// The framing of the camera on the pivot's arm, if any.
static CameraFit* FitUnder(Transform* pivot) {
  return pivot ? pivot->gameObject()->GetComponentInChildren<CameraFit>() : nullptr;
}

static Tool* CurrentToolOfArena() {
  Arena* arena = Arena::Instance();
  return arena ? arena->CurrentTool.get() : nullptr;
}

void CameraHandler::GoToMark(MarkDetails targetMark) {
  // A change of mark type means the arena is about to swap the tool in.
  if (currentType != MarkType::None && currentType != targetMark.Type)
    if (Tool* tool = CurrentToolOfArena()) tool->StopMoving();
  currentType = targetMark.Type;
  Transform* pivot = cameraPivot.get();
  if (!pivot) return;
  // Back from a presentation (the next level's first mark): frame the work again, with the glide.
  if (CameraFit* fit = FitUnder(pivot); fit && fit->presenting()) fit->Play(kMarkMoveDuration);
  Tween* move = Tweens::Move(*pivot, targetMark.Position, kMarkMoveDuration);
  // An unauthored (empty) curve would hold the pivot still; it then keeps the default easing.
  if (easeCurve.length() >= 2) move->SetEase(easeCurve);
  Tweens::Rotate(*pivot, targetMark.Rotation, kMarkMoveDuration)->SetEase(Ease::OutCirc);
}

void CameraHandler::GoToPresentation() {
  Arena* arena = Arena::Instance();
  Model* model = arena ? arena->CurrentModel.get() : nullptr;
  Transform* target = model ? model->presentationPivot.get() : nullptr;
  Transform* light = shadowsLightHolder.get();
  if (light && presentationLightDirection)
    Tweens::LocalRotate(*light, presentationLightDirection->localRotation(), kPresentationDuration);
  if (CameraFit* fit = FitUnder(cameraPivot.get())) fit->Present(kPresentationDuration);
  if (Transform* pivot = cameraPivot.get(); pivot && target) {
    Tweens::Move(*pivot, target->position(), kPresentationDuration)->SetEase(Ease::InOutQuint);
    Tweens::Rotate(*pivot, target->rotation(), kPresentationDuration)->SetEase(Ease::InOutQuint);
  }
  if (Tool* tool = CurrentToolOfArena()) tool->GoAway();
}

void CameraHandler::Reset() {
  if (Transform* light = shadowsLightHolder.get()) light->SetLocalRotation(Quaternion::identity());
}

void CameraHandler::Shake() {
  // Run under the handler, so the shake ends with it.
  if (CameraShake* shake = camShake.get()) StartRoutine(this, shake->Shake(kShakeDuration, kShakeMagnitude));
}

void CameraShake::Describe(TypeBuilder<CameraShake>&) {}

Routine CameraShake::Shake(float duration, float magnitude) {
  // The routine belongs to the handler and may outlive this component: only the Ref is used.
  Ref<Transform> tr = &transform();
  Vector3 origin = tr->localPosition();
  float elapsed = 0;
  while (elapsed < duration) {
    float x = Random::Range(-1.0f, 1.0f) * magnitude;
    float y = Random::Range(-1.0f, 1.0f) * magnitude;
    tr->SetLocalPosition(origin + Vector3{x, y, 0});
    // Time is added before the wait, so the frame that starts the shake counts too. With 0.06 s
    // frames and a duration of 0.15, offsets are set at elapsed 0, 0.06 and 0.12; the next resume
    // sees 0.18 and restores the origin.
    elapsed += Time::deltaTime();
    co_await NextFrame();
    // The transform can vanish only while the routine is suspended, so the test belongs right
    // after the wait and before the next write.
    if (!tr) co_return;
  }
  tr->SetLocalPosition(origin);
}

}  // namespace ng
