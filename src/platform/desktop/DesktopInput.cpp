#include "platform/desktop/DesktopInput.h"

#include <SDL2/SDL.h>

#include "core/Input.h"

namespace ng {

void DesktopInput::SetSizes(int windowWidth, int windowHeight, int drawableWidth, int drawableHeight) {
  if (windowWidth <= 0 || windowHeight <= 0 || drawableWidth <= 0 || drawableHeight <= 0) return;
  drawableW_ = static_cast<float>(drawableWidth);
  drawableH_ = static_cast<float>(drawableHeight);
  scaleX_ = drawableW_ / static_cast<float>(windowWidth);
  scaleY_ = drawableH_ / static_cast<float>(windowHeight);
}

int DesktopInput::fingersDown() const {
  int n = 0;
  for (bool used : fingerUsed_) n += used ? 1 : 0;
  return n;
}

int DesktopInput::FingerSlot(int64_t fingerId, bool create) {
  for (int i = 0; i < kMaxFingers; ++i)
    if (fingerUsed_[i] && fingers_[i] == fingerId) return i + 1;
  if (!create) return -1;
  for (int i = 0; i < kMaxFingers; ++i)
    if (!fingerUsed_[i]) {
      fingerUsed_[i] = true;
      fingers_[i] = fingerId;
      return i + 1;
    }
  return -1;
}

DesktopAction DesktopInput::Handle(const SDL_Event& e, InputSystem& input) {
  auto mousePoint = [&](int x, int y) {
    return Vector2{static_cast<float>(x) * scaleX_, static_cast<float>(y) * scaleY_};
  };
  auto fingerPoint = [&](float x, float y) { return Vector2{x * drawableW_, y * drawableH_}; };

  switch (e.type) {
    case SDL_QUIT:
      return DesktopAction::Quit;

    case SDL_WINDOWEVENT:
      switch (e.window.event) {
        case SDL_WINDOWEVENT_CLOSE:
          return DesktopAction::Quit;
        case SDL_WINDOWEVENT_MINIMIZED:
        case SDL_WINDOWEVENT_HIDDEN:
          return DesktopAction::Pause;
        case SDL_WINDOWEVENT_FOCUS_LOST: {
          // The release may never come to an unfocused window: let go of what is held now, so
          // the game is not left with a finger down.
          int mx = 0, my = 0;
          SDL_GetMouseState(&mx, &my);
          if (mouseDown_) input.Queue({PointerPhase::Up, mousePoint(mx, my), true, 0});
          if (spaceDown_) input.Queue({PointerPhase::Up, {}, false, 0});
          mouseDown_ = spaceDown_ = false;
          for (int i = 0; i < kMaxFingers; ++i)
            if (fingerUsed_[i]) {
              input.Queue({PointerPhase::Up, {}, true, i + 1});
              fingerUsed_[i] = false;
            }
          return DesktopAction::Pause;
        }
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_FOCUS_GAINED:
          return DesktopAction::Resume;
        case SDL_WINDOWEVENT_SIZE_CHANGED:
        case SDL_WINDOWEVENT_RESIZED:
          return DesktopAction::Resized;
        default:
          return DesktopAction::None;
      }

    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT) return DesktopAction::None;
      bool down = e.type == SDL_MOUSEBUTTONDOWN;
      if (down == mouseDown_) return DesktopAction::None;  // a press we never saw start, or a second one
      mouseDown_ = down;
      input.Queue({down ? PointerPhase::Down : PointerPhase::Up, mousePoint(e.button.x, e.button.y), true, 0});
      return DesktopAction::None;
    }

    case SDL_MOUSEMOTION:
      if (e.motion.which == SDL_TOUCH_MOUSEID || !mouseDown_) return DesktopAction::None;
      input.Queue({PointerPhase::Move, mousePoint(e.motion.x, e.motion.y), true, 0});
      return DesktopAction::None;

    case SDL_FINGERDOWN:
    case SDL_FINGERUP:
    case SDL_FINGERMOTION: {
      if (e.tfinger.touchId == SDL_MOUSE_TOUCHID) return DesktopAction::None;
      int id = FingerSlot(e.tfinger.fingerId, e.type == SDL_FINGERDOWN);
      if (id < 0) return DesktopAction::None;
      Vector2 p = fingerPoint(e.tfinger.x, e.tfinger.y);
      if (e.type == SDL_FINGERDOWN) {
        input.Queue({PointerPhase::Down, p, true, id});
      } else if (e.type == SDL_FINGERMOTION) {
        input.Queue({PointerPhase::Move, p, true, id});
      } else {
        input.Queue({PointerPhase::Up, p, true, id});
        fingerUsed_[id - 1] = false;
      }
      return DesktopAction::None;
    }

    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      bool down = e.type == SDL_KEYDOWN;
      SDL_Keycode key = e.key.keysym.sym;
      if (key == SDLK_SPACE) {
        if (e.key.repeat || down == spaceDown_) return DesktopAction::None;
        spaceDown_ = down;
        input.Queue({down ? PointerPhase::Down : PointerPhase::Up, {}, false, 0});
        return DesktopAction::None;
      }
      if (!down || e.key.repeat) return DesktopAction::None;
      if (key == SDLK_ESCAPE) return DesktopAction::Escape;
      if (key == SDLK_F11) return DesktopAction::ToggleFullscreen;
      if ((key == SDLK_RETURN || key == SDLK_KP_ENTER) && (e.key.keysym.mod & KMOD_ALT))
        return DesktopAction::ToggleFullscreen;
      return DesktopAction::None;
    }

    default:
      return DesktopAction::None;
  }
}

}  // namespace ng
