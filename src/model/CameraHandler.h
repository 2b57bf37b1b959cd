// CameraHandler: the camera's moves during a level. It moves the camera pivot (the camera
// hangs under it at an authored offset) and turns the shadow light's holder; CameraShake on
// the camera jitters the camera's own local position, so a shake never fights a pivot move.
//
//   if (auto* cam = CameraHandler::Instance()) cam->GoToMark(model->CurrentMark);
//   cam->GoToPresentation();   // level end: light turns, pivot to the presentation pivot, tool away
//   cam->Reset();              // level start: light back to identity
//   cam->Shake();              // 0.15 s, magnitude 0.2, as a routine of the handler
//
// GoToMark glides over 0.5 s (position on the authored easeCurve, rotation OutCirc). Moves are
// never stopped: the newest, ending last, leaves the pivot on the newest mark. When the mark's
// type differs from the last one moved to, the current tool is told to stop moving (the arena
// is about to swap it); currentType survives between levels. The framing itself (how far the
// camera hangs from the pivot, and where) is CameraFit's, on the camera's arm: GoToPresentation
// asks it to frame the presented model, the next GoToMark the work again.
#pragma once
#include "core/AnimationCurve.h"
#include "core/Component.h"
#include "core/GameTypes.h"
#include "core/Object.h"
#include "core/Routine.h"
#include "core/Singleton.h"

namespace ng {

class Transform;
class CameraShake;

class CameraHandler : public Singleton<CameraHandler> {
  NG_COMPONENT(CameraHandler, Singleton<CameraHandler>)
 public:
  Ref<Transform> cameraPivot;                 // carries the camera; moved onto each mark
  AnimationCurve easeCurve;                   // easing of the pivot's moves between marks
  Ref<CameraShake> camShake;                  // on the camera
  Ref<Transform> shadowsLightHolder;          // holder of the shadow-casting light
  Ref<Transform> presentationLightDirection;  // its local rotation: the light's presentation turn
  MarkType currentType = MarkType::None;      // type of the last mark moved to

  static constexpr float kMarkMoveDuration = 0.5f;
  static constexpr float kPresentationDuration = 1.0f;
  static constexpr float kShakeDuration = 0.15f;
  static constexpr float kShakeMagnitude = 0.2f;

  static void Describe(TypeBuilder<CameraHandler>& t);

  void GoToMark(MarkDetails targetMark);
  void GoToPresentation();
  void Reset();
  void Shake();
};

class CameraShake : public Component {
  NG_COMPONENT(CameraShake, Component)
 public:
  static void Describe(TypeBuilder<CameraShake>& t);
  // Offsets the local position by random x/y in [-magnitude, magnitude] every frame until
  // `duration` of frame time has passed, then puts it back where it was at the start. The
  // first offset is applied inside the StartRoutine call.
  Routine Shake(float duration, float magnitude);
};

}  // namespace ng
