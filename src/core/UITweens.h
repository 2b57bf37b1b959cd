// UI tweens: shorthands of the generic tweens (Tween.h) for UI values: anchored positions,
// panel opacity and graphic colours. Each returns the Tween for chaining, stops quietly when its
// component is destroyed, and is killed by Tweens::Kill(component).
//
//   Tweens::AnchorPosY(*starsPanel, -400, 0.4f)->SetEase(Ease::OutBack);
//   Tweens::AnchorPosX(*rect, startX - 400, quick ? 0.35f : 0.7f)->SetEase(Ease::InBack);
//   Tweens::Fade(*tutorialGroup, 1, 0.5f);            // CanvasGroup alpha
//   Tweens::ColorTo(*label, Color::red(), 0.2f);       // Text or Image colour
//
// An axis tween moves that axis only, so an X and a Y tween on one rect run side by side.
#pragma once
#include "core/Math.h"
#include "core/Tween.h"
#include "core/UIRect.h"
#include "core/UIWidgets.h"

namespace ng::Tweens {

Tween* AnchorPos(RectTransform& rt, Vector2 end, float duration);
Tween* AnchorPosX(RectTransform& rt, float end, float duration);
Tween* AnchorPosY(RectTransform& rt, float end, float duration);
// CanvasGroup alpha.
Tween* Fade(CanvasGroup& group, float end, float duration);
// The alpha of a graphic's own colour.
Tween* Fade(Graphic& graphic, float end, float duration);
// A graphic's whole colour (Image, Text).
Tween* ColorTo(Graphic& graphic, Color end, float duration);
// A progress bar's value.
Tween* Value(ProgressBar& bar, float end, float duration);

}  // namespace ng::Tweens
