/*
 * Translates one SDL event at a time into pointer input, a DesktopAction for the caller's loop, or
 * both, as when focus is lost with a press held. Mouse and finger events go through the shared
 * tracker in window units, while the space key bypasses it and is queued directly, with its own
 * held flag. SetSizes has to follow the window's size, since finger positions are scaled by the
 * size stored there.
 */
#include "platform/desktop/DesktopInput.h"

#include <SDL2/SDL.h>

#include "core/Input.h"

namespace ng {

void DesktopInput::SetSizes(int windowWidth, int windowHeight, int drawableWidth, int drawableHeight) {
  // One bad size rejects the whole call, so the last good sizes stay in use together.
  if (windowWidth <= 0 || windowHeight <= 0 || drawableWidth <= 0 || drawableHeight <= 0) return;
  windowW_ = static_cast<float>(windowWidth);
  windowH_ = static_cast<float>(windowHeight);
  pointers_.SetSizes(windowW_, windowH_, drawableWidth, drawableHeight);
}

DesktopAction DesktopInput::Handle(const SDL_Event& e, InputSystem& input) {
  switch (e.type) {
    case SDL_QUIT: return DesktopAction::Quit;

    case SDL_WINDOWEVENT:
      switch (e.window.event) {
        case SDL_WINDOWEVENT_CLOSE: return DesktopAction::Quit;
        case SDL_WINDOWEVENT_MINIMIZED:
        case SDL_WINDOWEVENT_HIDDEN: return DesktopAction::Pause;
        case SDL_WINDOWEVENT_FOCUS_LOST: {
          // The release may never come to an unfocused window: let go of what is held now, so
          // the game is not left with a finger down.
          pointers_.ReleaseAll(input);
          // The tracker knows nothing of space, so its release is queued here. With the flag
          // cleared, a key-up that still arrives later matches it and is dropped, giving one Up
          // and not two.
          if (spaceDown_) input.Queue({PointerPhase::Up, {}, false, 0});
          spaceDown_ = false;
          return DesktopAction::Pause;
        }
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_FOCUS_GAINED: return DesktopAction::Resume;
        case SDL_WINDOWEVENT_SIZE_CHANGED:
        // SDL can send both events for a single resize, so the caller may get Resized twice in a
        // row.
        case SDL_WINDOWEVENT_RESIZED: return DesktopAction::Resized;
        case SDL_WINDOWEVENT_EXPOSED: return DesktopAction::Exposed;
        default: return DesktopAction::None;
      }

    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      if (e.button.which == SDL_TOUCH_MOUSEID) return DesktopAction::None;
      // The tracker presses with button 0 only (the main one) and drops unmatched downs and ups.
      const int button = e.button.button == SDL_BUTTON_LEFT ? 0 : 1;
      const float x = static_cast<float>(e.button.x), y = static_cast<float>(e.button.y);
      if (e.type == SDL_MOUSEBUTTONDOWN)
        pointers_.MouseDown(button, x, y, input);
      else
        pointers_.MouseUp(button, x, y, input);
      return DesktopAction::None;
    }

    case SDL_MOUSEMOTION:
      if (e.motion.which == SDL_TOUCH_MOUSEID) return DesktopAction::None;
      pointers_.MouseMove(static_cast<float>(e.motion.x), static_cast<float>(e.motion.y), input);
      return DesktopAction::None;

    case SDL_FINGERDOWN:
    case SDL_FINGERUP:
    case SDL_FINGERMOTION: {
      if (e.tfinger.touchId == SDL_MOUSE_TOUCHID) return DesktopAction::None;
      const int64_t id = e.tfinger.fingerId;
      // SDL gives finger positions as fractions from 0 to 1: 0.5 across a 540-wide window becomes
      // 270, the same units as the mouse.
      const float x = e.tfinger.x * windowW_, y = e.tfinger.y * windowH_;
      if (e.type == SDL_FINGERDOWN)
        pointers_.TouchStart(id, x, y, input);
      else if (e.type == SDL_FINGERMOTION)
        pointers_.TouchMove(id, x, y, input);
      else
        pointers_.TouchEnd(id, x, y, input);
      return DesktopAction::None;
    }

    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      bool down = e.type == SDL_KEYDOWN;
      SDL_Keycode key = e.key.keysym.sym;
      if (key == SDLK_SPACE) {
        // Only a change of state passes, so Down and Up strictly alternate.
        if (e.key.repeat || down == spaceDown_) return DesktopAction::None;
        spaceDown_ = down;
        input.Queue({down ? PointerPhase::Down : PointerPhase::Up, {}, false, 0});
        return DesktopAction::None;
      }
      // From here only the first key-down counts; otherwise holding F11 would keep flipping
      // fullscreen.
      if (!down || e.key.repeat) return DesktopAction::None;
      if (key == SDLK_ESCAPE) return DesktopAction::Escape;
      if (key == SDLK_F11) return DesktopAction::ToggleFullscreen;
      if ((key == SDLK_RETURN || key == SDLK_KP_ENTER) && (e.key.keysym.mod & KMOD_ALT))
        return DesktopAction::ToggleFullscreen;
      return DesktopAction::None;
    }

    default: return DesktopAction::None;
  }
}

}  // namespace ng
