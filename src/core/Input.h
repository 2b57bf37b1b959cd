// Input: pointer presses from the platform (mouse, touch, the headless runtime), delivered at
// the start of a frame. A press the UI takes (a button under it) goes no further; every other
// press reaches the enabled FingerInput components, which the scene binds to game operations.
// A held pointer that moves (Move) goes to the UI's move router only (a scroll view follows the
// finger); the game never sees moves, and moves of a pointer that is not down are dropped.
#pragma once
#include <functional>
#include <vector>

#include "core/Component.h"
#include "core/Math.h"
#include "core/Scene.h"

namespace ng {

enum class PointerPhase { Down, Up, Move };

struct PointerEvent {
  PointerPhase phase = PointerPhase::Down;
  Vector2 position{};       // screen pixels from the top-left corner
  bool hasPosition = true;  // false for presses with no place (the keyboard's finger key)
  int pointerId = 0;
};

// The scene's input queue; delivered before Start and Update.
class InputSystem final : public SceneSystem {
 public:
  int Order() const override { return -10000; }
  void Tick() override;

  void Queue(const PointerEvent& e) { queue_.push_back(e); }
  // The UI offers itself here; it returns true when it took the press.
  void SetUiRouter(std::function<bool(const PointerEvent&)> router) { ui_ = std::move(router); }
  bool HasUiRouter() const { return static_cast<bool>(ui_); }
  // Where the moves of a held pointer go (the UI's RouteMove).
  void SetUiMoveRouter(std::function<bool(const PointerEvent&)> router) { uiMove_ = std::move(router); }

  // Screen size in pixels, for UI layout and hit tests.
  Vector2 ScreenSize() const { return screen_; }
  void SetScreenSize(Vector2 s) { screen_ = s; }

  void Register(class FingerInput* f);
  void Unregister(class FingerInput* f);

 private:
  std::vector<PointerEvent> queue_;
  std::vector<PointerEvent> delivering_;
  std::vector<Ref<FingerInput>> fingers_;
  std::function<bool(const PointerEvent&)> ui_;
  std::function<bool(const PointerEvent&)> uiMove_;
  std::vector<int> held_;  // pointer ids (with a place) pressed and not released
  Vector2 screen_{540, 960};
};

// Finger down and finger up for the game, bound in the scene.
class FingerInput final : public Component {
  NG_COMPONENT(FingerInput, Component)
 public:
  OperationCall onFingerDown;
  OperationCall onFingerUp;
  static void Describe(TypeBuilder<FingerInput>& t) {
    t.Field("onFingerDown", &FingerInput::onFingerDown).Field("onFingerUp", &FingerInput::onFingerUp);
  }
  bool isDown() const { return down_; }

 protected:
  void OnEnable() override;
  void OnDisable() override;

 private:
  friend class InputSystem;
  void Deliver(const PointerEvent& e);
  bool down_ = false;
};

}  // namespace ng
