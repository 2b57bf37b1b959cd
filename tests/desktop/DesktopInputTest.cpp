// SDL events through SDL's own queue into DesktopInput and the scene's InputSystem: one press
// per touch or click, positions in drawable pixels, moves only for held pointers and only to
// the UI, and presses on a button never reaching the tool.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <string>
#include <vector>

#include "core/Engine.h"
#include "core/UI.h"
#include "platform/desktop/DesktopInput.h"
#include "support/TestScene.h"

namespace ng {
namespace {

using testing_support::TestScene;

// Counts the game's finger presses (what FingerInput calls).
class FingerCounter : public Component {
  NG_COMPONENT(FingerCounter, Component)
 public:
  int downs = 0, ups = 0;
  static void Describe(TypeBuilder<FingerCounter>& t) {
    t.Op("Down", &FingerCounter::Down).Op("Up", &FingerCounter::Up);
  }
  void Down() { ++downs; }
  void Up() { ++ups; }
};

class ClickCounter : public Component {
  NG_COMPONENT(ClickCounter, Component)
 public:
  int clicks = 0;
  static void Describe(TypeBuilder<ClickCounter>& t) { t.Op("Click", &ClickCounter::Click); }
  void Click() { ++clicks; }
};

SDL_Event MouseButton(bool down, int x, int y, Uint32 which = 0, Uint8 button = SDL_BUTTON_LEFT) {
  SDL_Event e{};
  e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
  e.button.which = which;
  e.button.button = button;
  e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
  e.button.x = x;
  e.button.y = y;
  return e;
}
SDL_Event MouseMotion(int x, int y, Uint32 which = 0) {
  SDL_Event e{};
  e.type = SDL_MOUSEMOTION;
  e.motion.which = which;
  e.motion.x = x;
  e.motion.y = y;
  return e;
}
SDL_Event Finger(Uint32 type, SDL_FingerID finger, float x, float y, SDL_TouchID touch = 1) {
  SDL_Event e{};
  e.type = type;
  e.tfinger.touchId = touch;
  e.tfinger.fingerId = finger;
  e.tfinger.x = x;
  e.tfinger.y = y;
  return e;
}
SDL_Event Key(bool down, SDL_Keycode key, bool repeat = false, Uint16 mod = KMOD_NONE) {
  SDL_Event e{};
  e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
  e.key.repeat = repeat ? 1 : 0;
  e.key.keysym.sym = key;
  e.key.keysym.mod = mod;
  return e;
}
SDL_Event Window(Uint8 what) {
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.event = what;
  return e;
}

struct DesktopInputTest : ::testing::Test {
  TestScene ts;
  DesktopInput desktop;
  FingerCounter* game = nullptr;

  void SetUp() override {
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_EVENTS), 0) << SDL_GetError();
    GameObject* arena = GameObject::Create("Arena");
    game = arena->AddComponent<FingerCounter>();
    auto* finger = arena->AddComponent<FingerInput>();
    finger->onFingerDown = {game, "Down"};
    finger->onFingerUp = {game, "Up"};
    input().SetScreenSize({1080, 1920});
    // A high-DPI window: 540x960 screen units over a 1080x1920 drawable.
    desktop.SetSizes(540, 960, 1080, 1920);
  }
  void TearDown() override { SDL_QuitSubSystem(SDL_INIT_EVENTS); }
  InputSystem& input() { return ts.scene().System<InputSystem>(); }

  // Pushes the events through SDL's queue, hands back what comes out to DesktopInput, steps a
  // frame so the scene delivers the presses, and answers the actions.
  std::vector<DesktopAction> Send(const std::vector<SDL_Event>& events) {
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    for (SDL_Event e : events) EXPECT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
    std::vector<DesktopAction> actions;
    SDL_Event e;
    // Peeking leaves out the pump, so only what was pushed comes out.
    while (SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1)
      if (DesktopAction a = desktop.Handle(e, input()); a != DesktopAction::None) actions.push_back(a);
    ts.Step();
    return actions;
  }
};

// What reached the InputSystem, seen from a router that takes nothing.
struct RecordedInput : DesktopInputTest {
  std::vector<PointerEvent> seen, moves;
  void SetUp() override {
    DesktopInputTest::SetUp();
    input().SetUiRouter([this](const PointerEvent& e) {
      seen.push_back(e);
      return false;
    });
    input().SetUiMoveRouter([this](const PointerEvent& e) {
      moves.push_back(e);
      return false;
    });
  }
};

TEST_F(RecordedInput, EveryKindOfPressIsOnePressAtDrawablePixels) {
  const struct {
    const char* what;
    std::vector<SDL_Event> down, up;
    Vector2 at;
    int pointer;
  } cases[] = {
      {"left mouse button", {MouseButton(true, 100, 200)}, {MouseButton(false, 100, 200)}, {200, 400}, 0},
      // SDL's mouse copy of a touch is dropped, the touch itself counts.
      {"touch with its made-up mouse press",
       {Finger(SDL_FINGERDOWN, 7, 0.25f, 0.5f), MouseButton(true, 135, 480, SDL_TOUCH_MOUSEID)},
       {Finger(SDL_FINGERUP, 7, 0.25f, 0.5f), MouseButton(false, 135, 480, SDL_TOUCH_MOUSEID)},
       {270, 960},
       1},
      // SDL's touch copy of a mouse click is dropped, the click counts.
      {"mouse with its made-up touch",
       {MouseButton(true, 270, 480), Finger(SDL_FINGERDOWN, 0, 0.5f, 0.5f, SDL_MOUSE_TOUCHID)},
       {MouseButton(false, 270, 480), Finger(SDL_FINGERUP, 0, 0.5f, 0.5f, SDL_MOUSE_TOUCHID)},
       {540, 960},
       0},
      {"a second down of the same button",
       {MouseButton(true, 10, 10), MouseButton(true, 12, 12)},
       {MouseButton(false, 12, 12), MouseButton(false, 12, 12)},
       {20, 20},
       0},
  };
  for (const auto& c : cases) {
    seen.clear();
    int downs = game->downs, ups = game->ups;
    Send(c.down);
    Send(c.up);
    ASSERT_EQ(seen.size(), 2u) << c.what;
    EXPECT_EQ(seen[0].phase, PointerPhase::Down) << c.what;
    EXPECT_EQ(seen[1].phase, PointerPhase::Up) << c.what;
    EXPECT_TRUE(seen[0].hasPosition) << c.what;
    EXPECT_FLOAT_EQ(seen[0].position.x, c.at.x) << c.what;
    EXPECT_FLOAT_EQ(seen[0].position.y, c.at.y) << c.what;
    EXPECT_EQ(seen[0].pointerId, c.pointer) << c.what;
    EXPECT_EQ(seen[1].pointerId, c.pointer) << c.what;
    EXPECT_EQ(game->downs - downs, 1) << c.what;
    EXPECT_EQ(game->ups - ups, 1) << c.what;
  }
  // Other buttons and lone releases press nothing.
  seen.clear();
  Send({MouseButton(true, 5, 5, 0, SDL_BUTTON_RIGHT), MouseButton(false, 5, 5, 0, SDL_BUTTON_RIGHT),
        MouseButton(false, 5, 5), Finger(SDL_FINGERUP, 3, 0.1f, 0.1f)});
  EXPECT_TRUE(seen.empty());
  EXPECT_EQ(desktop.fingersDown(), 0);
}

TEST_F(RecordedInput, SpaceIsTheFingerWithNoPlaceAndRepeatsAreIgnored) {
  Send({Key(true, SDLK_SPACE), Key(true, SDLK_SPACE, true), Key(true, SDLK_SPACE, true)});
  EXPECT_EQ(game->downs, 1);
  EXPECT_EQ(game->ups, 0);
  Send({Key(false, SDLK_SPACE)});
  EXPECT_EQ(game->ups, 1);
  // The finger key never goes to the UI: it has no place to hit.
  EXPECT_TRUE(seen.empty());
  EXPECT_FALSE(desktop.spaceDown());
}

TEST_F(RecordedInput, TwoFingersAreTwoPointersAndIdsComeBackWhenLifted) {
  Send({Finger(SDL_FINGERDOWN, 1001, 0.1f, 0.1f), Finger(SDL_FINGERDOWN, 2002, 0.9f, 0.9f)});
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].pointerId, 1);
  EXPECT_EQ(seen[1].pointerId, 2);
  EXPECT_EQ(desktop.fingersDown(), 2);
  Send({Finger(SDL_FINGERMOTION, 2002, 0.8f, 0.9f), Finger(SDL_FINGERUP, 1001, 0.1f, 0.1f)});
  ASSERT_EQ(moves.size(), 1u);
  EXPECT_EQ(moves[0].pointerId, 2);
  EXPECT_FLOAT_EQ(moves[0].position.x, 864);
  Send({Finger(SDL_FINGERDOWN, 3003, 0.5f, 0.5f)});  // takes the id the first finger gave back
  EXPECT_EQ(seen.back().pointerId, 1);
}

TEST_F(RecordedInput, MovesOnlyWhileHeld) {
  Send({MouseMotion(50, 50)});
  EXPECT_TRUE(moves.empty());
  Send({MouseButton(true, 50, 50), MouseMotion(60, 70), MouseMotion(80, 90, SDL_TOUCH_MOUSEID)});
  ASSERT_EQ(moves.size(), 1u);
  EXPECT_EQ(moves[0].phase, PointerPhase::Move);
  EXPECT_FLOAT_EQ(moves[0].position.x, 120);
  EXPECT_FLOAT_EQ(moves[0].position.y, 140);
  Send({MouseButton(false, 60, 70), MouseMotion(100, 100)});
  EXPECT_EQ(moves.size(), 1u);
  // The InputSystem drops moves of a pointer that is not down, whoever queued them.
  input().Queue({PointerPhase::Move, {1, 1}, true, 5});
  ts.Step();
  EXPECT_EQ(moves.size(), 1u);
  // Moves never reach the game, nor the press router.
  EXPECT_EQ(game->downs, 1);
  EXPECT_EQ(seen.size(), 2u);
}

TEST_F(RecordedInput, WindowAndKeyEventsBecomeActions) {
  const struct {
    SDL_Event event;
    DesktopAction action;
  } cases[] = {
      {Window(SDL_WINDOWEVENT_CLOSE), DesktopAction::Quit},
      {Window(SDL_WINDOWEVENT_MINIMIZED), DesktopAction::Pause},
      {Window(SDL_WINDOWEVENT_FOCUS_LOST), DesktopAction::Pause},
      {Window(SDL_WINDOWEVENT_RESTORED), DesktopAction::Resume},
      {Window(SDL_WINDOWEVENT_FOCUS_GAINED), DesktopAction::Resume},
      {Window(SDL_WINDOWEVENT_SIZE_CHANGED), DesktopAction::Resized},
      {Window(SDL_WINDOWEVENT_EXPOSED), DesktopAction::Exposed},
      {Key(true, SDLK_ESCAPE), DesktopAction::Escape},
      {Key(true, SDLK_F11), DesktopAction::ToggleFullscreen},
      {Key(true, SDLK_RETURN, false, KMOD_LALT), DesktopAction::ToggleFullscreen},
      {Key(true, SDLK_RETURN), DesktopAction::None},
      {Key(true, SDLK_ESCAPE, true), DesktopAction::None},
      {Key(false, SDLK_ESCAPE), DesktopAction::None},
  };
  for (const auto& c : cases) {
    std::vector<DesktopAction> got = Send({c.event});
    std::vector<DesktopAction> want;
    if (c.action != DesktopAction::None) want.push_back(c.action);
    EXPECT_EQ(got, want) << "event " << c.event.type << "/" << int(c.event.window.event) << " key "
                         << c.event.key.keysym.sym;
  }
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  EXPECT_EQ(Send({quit}), std::vector<DesktopAction>{DesktopAction::Quit});
}

TEST_F(RecordedInput, LosingTheFocusLetsGoOfWhatIsHeld) {
  Send({MouseButton(true, 10, 10), Key(true, SDLK_SPACE), Finger(SDL_FINGERDOWN, 9, 0.5f, 0.5f)});
  EXPECT_EQ(game->downs, 1);  // one finger for the game: the others are second downs
  Send({Window(SDL_WINDOWEVENT_FOCUS_LOST)});
  EXPECT_EQ(game->ups, 1);
  EXPECT_FALSE(desktop.mouseDown());
  EXPECT_FALSE(desktop.spaceDown());
  EXPECT_EQ(desktop.fingersDown(), 0);
  // The releases that come later find nothing held.
  size_t before = seen.size();
  Send({MouseButton(false, 10, 10), Key(false, SDLK_SPACE), Finger(SDL_FINGERUP, 9, 0.5f, 0.5f)});
  EXPECT_EQ(seen.size(), before);
}

// The real UI on a 1080x1920 screen: a button at the top, a paged view in the middle.
struct UiThroughDesktop : DesktopInputTest {
  ClickCounter* button = nullptr;
  ScrollViewPaged* view = nullptr;

  static GameObject* Element(const char* name, Transform& parent, Vector2 center, Vector2 size) {
    GameObject* go = GameObject::Create(name, &parent);
    auto* rt = go->AddComponent<RectTransform>();
    rt->SetAnchors({0, 1}, {0, 1});
    rt->SetSizeDelta(size);
    rt->SetAnchoredPosition({center.x, -center.y});
    return go;
  }
  void SetUp() override {
    DesktopInputTest::SetUp();
    auto* canvas = GameObject::Create("Hud")->AddComponent<Canvas>();
    GameObject* b = Element("Gear", canvas->transform(), {980, 100}, {120, 120});
    b->AddComponent<Image>();
    button = b->AddComponent<ClickCounter>();
    b->AddComponent<Button>()->onClick = {button, "Click"};

    GameObject* v = Element("Scroll", canvas->transform(), {540, 960}, {600, 800});
    auto* content = GameObject::Create("Content", &v->transform())->AddComponent<RectTransform>();
    content->SetAnchors({0, 0}, {0, 1});
    content->SetPivot({0, 0.5f});
    content->SetSizeDelta({0, 0});
    for (int i = 0; i < 3; ++i)
      GameObject::Create("Page" + std::to_string(i), &content->transform())->AddComponent<RectTransform>();
    view = v->AddComponent<ScrollViewPaged>();
    view->content = content;
    ts.Step();
  }
};

TEST_F(UiThroughDesktop, APressOnAButtonFiresItAndNeverReachesTheTool) {
  // The button's centre (980, 100) in drawable pixels is (490, 50) in the window.
  Send({MouseButton(true, 490, 50)});
  Send({MouseButton(false, 490, 50)});
  EXPECT_EQ(button->clicks, 1);
  Send({Finger(SDL_FINGERDOWN, 4, 980.0f / 1080, 100.0f / 1920)});
  Send({Finger(SDL_FINGERUP, 4, 980.0f / 1080, 100.0f / 1920)});
  EXPECT_EQ(button->clicks, 2);
  EXPECT_EQ(game->downs, 0);
  // Away from the UI the same press is the tool's.
  Send({MouseButton(true, 270, 800)});
  Send({MouseButton(false, 270, 800)});
  EXPECT_EQ(game->downs, 1);
  EXPECT_EQ(game->ups, 1);
  EXPECT_EQ(button->clicks, 2);
}

TEST_F(UiThroughDesktop, AHeldPointerDragsThePagesAndTheToolSeesNothing) {
  float x0 = view->content->anchoredPosition().x;
  Send({MouseButton(true, 300, 480)});  // (600, 960) in drawable pixels, on the view
  Send({MouseMotion(250, 480)});        // 100 pixels to the left
  EXPECT_FLOAT_EQ(view->content->anchoredPosition().x, x0 - 100);
  Send({MouseMotion(150, 480)});
  EXPECT_FLOAT_EQ(view->content->anchoredPosition().x, x0 - 300);
  Send({MouseButton(false, 150, 480)});
  ts.Advance(view->snapDuration + 0.1f);
  EXPECT_EQ(view->CurrentPage(), 1);
  EXPECT_EQ(game->downs, 0);
  EXPECT_EQ(game->ups, 0);

  // A press that went to the tool drags nothing when it moves.
  float x1 = view->content->anchoredPosition().x;
  Send({MouseButton(true, 270, 900)});
  Send({MouseMotion(100, 480)});
  EXPECT_FLOAT_EQ(view->content->anchoredPosition().x, x1);
  Send({MouseButton(false, 100, 480)});
  EXPECT_EQ(game->downs, 1);
  EXPECT_EQ(game->ups, 1);
}

}  // namespace
}  // namespace ng
