// UI widgets: the things a UI element shows or does. Each sits on an object with a
// RectTransform (UIRect.h) inside a Canvas; the renderer reads them, the UI system (UI.h)
// routes presses to them.
//
//   auto* label = go->AddComponent<Text>();      label->text = "Level 3\nPerfect!";
//   auto* icon = go->AddComponent<Image>();      icon->sprite = "coin";
//   auto* bar = go->AddComponent<ProgressBar>(); bar->SetValue(0.25f);
//   auto* group = panel->AddComponent<CanvasGroup>();  group->alpha = 0;   // fades the panel
//   auto* button = go->AddComponent<Button>();
//   button->onClick = {arena, "OnUserRestartClick"};
//
// Opacity: a CanvasGroup's alpha multiplies everything below it, and groups multiply down the
// chain (EffectiveAlpha). Graphic::EffectiveColor is the colour to draw with.
// Presses: Image and Text are hit when raycastTarget is set (Image by default, Text not); a
// Button is hit over its whole rectangle. See UI.h for how a press picks its target.
#pragma once
#include <string>
#include <string_view>

#include "core/Component.h"
#include "core/Math.h"
#include "core/Object.h"
#include "core/UIRect.h"

namespace ng {

class GameObject;

// Opacity and interaction for a whole subtree (a panel that fades, a screen that is shown but
// not yet usable). Disabled groups count for nothing.
class CanvasGroup final : public Component {
  NG_COMPONENT(CanvasGroup, Component)
 public:
  float alpha = 1;                  // 0..1, multiplies the alpha of everything below
  bool interactable = true;         // false: buttons below are shown but do not fire
  bool blocksRaycasts = true;       // false: presses pass through this subtree as if it were not there
  bool ignoreParentGroups = false;  // start the chain here: groups above have no effect below

  static void Describe(TypeBuilder<CanvasGroup>& t);
};

// The product of the alphas of the enabled CanvasGroups from `go` upwards (1 when none).
float EffectiveAlpha(const GameObject& go);
// Whether every enabled CanvasGroup from `go` upwards is interactable / blocks raycasts.
bool GroupsInteractable(const GameObject& go);
bool GroupsBlockRaycasts(const GameObject& go);

// Something drawn in a rectangle with a colour.
class Graphic : public Component {
  NG_COMPONENT(Graphic, Component)
 public:
  Color color = Color::white();
  bool raycastTarget = true;  // hit by presses (and so keeps them from what is below)

  static void Describe(TypeBuilder<Graphic>& t);

  // color with its alpha multiplied by the CanvasGroup chain.
  Color EffectiveColor() const;
  RectTransform* rectTransform() const { return GetComponent<RectTransform>(); }
};

enum class TextAlignment {
  TopLeft,
  TopCenter,
  TopRight,
  MiddleLeft,
  MiddleCenter,
  MiddleRight,
  BottomLeft,
  BottomCenter,
  BottomRight,
};
// -1 left, 0 centre, 1 right / -1 bottom, 0 middle, 1 top.
int HorizontalOf(TextAlignment a);
int VerticalOf(TextAlignment a);

// A text label; '\n' starts a new line.
class Text final : public Graphic {
  NG_COMPONENT(Text, Graphic)
 public:
  Text() { raycastTarget = false; }  // labels over the game let presses through

  std::string text;
  float fontSize = 40;  // canvas units, the height of one line box
  TextAlignment alignment = TextAlignment::MiddleCenter;
  float lineSpacing = 1;  // line box height = fontSize * lineSpacing
  bool bold = false;
  // A rim around every glyph, outlineWidth canvas units wide (0: none), so a label reads over
  // whatever is behind it; it fades with the text.
  Color outlineColor{0, 0, 0, 0};
  float outlineWidth = 0;

  static void Describe(TypeBuilder<Text>& t);

  // Reuses the string's storage when it is big enough (a per-frame label stays allocation-free).
  void SetText(std::string_view s) { text.assign(s.data(), s.size()); }
  int LineCount() const;
  // Line i without its '\n'; empty past the last line.
  std::string_view Line(int i) const;
  float LineHeight() const { return fontSize * lineSpacing; }
  // Where line i's box (measuredWidth wide, LineHeight tall) has its top-left corner, in the
  // element's own space (origin at the pivot, y up), following the alignment. The renderer
  // measures the glyphs; the block of all lines is placed against the rect's top, middle or bottom.
  Vector2 LineTopLeft(int i, float measuredWidth) const;
};

enum class ImageFill { None, Horizontal };
enum class FillOrigin { Left, Right };

// A sprite (by name; empty draws a plain rectangle of the colour).
class Image final : public Graphic {
  NG_COMPONENT(Image, Graphic)
 public:
  std::string sprite;
  ImageFill fillMethod = ImageFill::None;
  FillOrigin fillOrigin = FillOrigin::Left;
  float fillAmount = 1;  // 0..1 of the width shown, with fillMethod Horizontal

  static void Describe(TypeBuilder<Image>& t);

  // The shown part of the element's own rect (the whole of it without a fill).
  RectF FilledRect() const;
  // The shown fraction of the sprite's width, from the fill origin.
  float ShownFraction() const;
};

// A bar that fills from the left: the background over the whole rect, the fill over the
// left `value` of it. Not a press target.
class ProgressBar final : public Component {
  NG_COMPONENT(ProgressBar, Component)
 public:
  float value = 0;  // 0..1
  Color fillColor = Color::white();
  Color backgroundColor{0, 0, 0, 0.5f};

  static void Describe(TypeBuilder<ProgressBar>& t);

  void SetValue(float v) { value = Mathf::Clamp01(v); }
  // In the element's own space.
  RectF FillRect() const;
  RectF BackgroundRect() const;
  // The colours with the CanvasGroup chain's alpha.
  Color EffectiveFillColor() const;
  Color EffectiveBackgroundColor() const;
};

// A control that calls one operation when pressed and released over it.
class Button final : public Component {
  NG_COMPONENT(Button, Component)
 public:
  OperationCall onClick;
  bool interactable = true;
  // While a press is held on it the renderer draws it at this scale (1: no feedback).
  float pressedScale = 1;

  static void Describe(TypeBuilder<Button>& t);

  // Fires (calls onClick) when the button can be used (active, enabled, interactable, and every
  // CanvasGroup above it interactable), ignoring whatever may cover it; false when it cannot.
  // An onClick whose target is gone is logged as a warning. UI::PressButton presses it like a
  // finger instead.
  bool Press();
  // Active, enabled, interactable, and not made non-interactable by a CanvasGroup.
  bool IsInteractable() const;
  // A press went down on it and has not been released or cancelled.
  bool isPressed() const { return pressed_; }
  float FeedbackScale() const { return pressed_ ? pressedScale : 1.0f; }
  int clickCount() const { return clicks_; }  // presses that fired onClick, for tests and tools

 protected:
  // Enabled and active buttons are on the UI system's list (UISystem::Buttons).
  void OnEnable() override;
  void OnDisable() override;

 private:
  friend class UISystem;
  void Fire();
  bool pressed_ = false;
  int clicks_ = 0;
};

// Shows a 3D object inside the UI: the renderer draws `target` (with its descendants) on
// `layer`, fitted at this element's rect and multiplied by `scale`. The gallery uses the "UI"
// layer, the offer preview layer 9.
class UIObject3D final : public Component {
  NG_COMPONENT(UIObject3D, Component)
 public:
  Ref<GameObject> target;
  int layer = 5;  // Layers::UI
  float scale = 1;
  bool applyLayer = true;  // put the target's hierarchy on `layer` when enabled or retargeted

  static void Describe(TypeBuilder<UIObject3D>& t);

  void SetTarget(GameObject* go);
  // Puts the target and all its descendants on `layer` now.
  void ApplyLayer();

 protected:
  void OnEnable() override;
};

}  // namespace ng

NG_ENUM_NAMES(ng::TextAlignment, {"TopLeft", 0}, {"TopCenter", 1}, {"TopRight", 2}, {"MiddleLeft", 3},
              {"MiddleCenter", 4}, {"MiddleRight", 5}, {"BottomLeft", 6}, {"BottomCenter", 7}, {"BottomRight", 8})
NG_ENUM_NAMES(ng::ImageFill, {"None", 0}, {"Horizontal", 1})
NG_ENUM_NAMES(ng::FillOrigin, {"Left", 0}, {"Right", 1})
