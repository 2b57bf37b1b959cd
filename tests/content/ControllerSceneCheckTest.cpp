// The checker plays the controllers the game waits on and loads the game scene the way the game
// does: each broken copy of a shipped controller (an event removed or misspelt, a state or a
// transition gone, a strike speed of zero or below, a parameter renamed) and each broken copy of
// the game scene (a reference the game follows unset or dangling, a bound call to an operation
// nobody has, a singleton gone) is refused with its message, and the shipped ones pass.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <functional>
#include <string>
#include <vector>

#include "core/Content.h"
#include "core/Rendering.h"
#include "flow/GameTypes.h"
#include "model/ContentCheck.h"
#include "support/TempFolder.h"
#include "support/TestScene.h"

namespace ng {
namespace {

using testing_support::TempFolder;
using testing_support::TestScene;

// Reads through the engine's own content reader. A failed read is recorded with EXPECT, because
// ASSERT cannot be used in a function that returns a value, so the caller still gets a Json back
// and the test goes on to its other checks.
Json ReadContent(const std::string& path) {
  Json j;
  std::string error;
  EXPECT_TRUE(Content::ReadJson(path, j, error)) << error;
  return j;
}

// The transitions of a state (or the layer's any-state list with state "*").
Json& Transitions(Json& ctrl, const std::string& state) {
  // Only the first layer is ever edited. The reference handed back points into ctrl itself, so
  // erasing from or assigning to it changes the caller's copy.
  Json& layer = ctrl["layers"][0];
  // Asking for a state that is not there makes no error here: operator[] adds it with a null list,
  // which has size 0. DropTransitionTo then finds nothing and reports it.
  return state == "*" ? layer["any_state"] : layer["states"][state]["transitions"];
}

// Erases the first transition of the state that leads to the given target and leaves any further
// ones. A transition that is not there fails the test by name, so a change to a shipped controller
// shows up as an outdated edit.
void DropTransitionTo(Json& ctrl, const std::string& state, const std::string& to) {
  Json& list = Transitions(ctrl, state);
  for (size_t i = 0; i < list.size(); ++i)
    if (list[i]["to"] == to) {
      // Erasing moves the later entries down, so the loop ends here instead of going on with an
      // index that no longer fits.
      list.erase(i);
      return;
    }
  ADD_FAILURE() << state << " has no transition to " << to;
}

// Renames a state everywhere it is named.
void RenameState(Json& ctrl, const std::string& from, const std::string& to) {
  // A state is named as the layer's default, as a key of "states" and as the target of
  // transitions, both the states' own and the any-state ones. All of them change together: a name
  // left behind would break the copy in a second way, and each case expects exactly one message.
  Json& layer = ctrl["layers"][0];
  if (layer["default"] == from) layer["default"] = to;
  Json& states = layer["states"];
  // The state is stored under its new key before the old one goes. A state already called by the
  // new name would be overwritten, so the new name must be unused.
  states[to] = states[from];
  states.erase(from);
  for (auto& [name, st] : states.items())
    if (st.contains("transitions"))
      for (Json& t : st["transitions"])
        if (t["to"] == from) t["to"] = to;
  for (Json& t : layer["any_state"])
    if (t["to"] == from) t["to"] = to;
}

// Works on the dumped text, so the declaration and the conditions that use the parameter change
// alike. The quotes are part of the search: renaming "Show" leaves "ShowNextOffer" alone. Any
// other key or value that is exactly this string, such as a state's name, is renamed with it.
void RenameParameter(Json& ctrl, const std::string& from, const std::string& to) {
  std::string text = ctrl.dump();
  // The two extra characters are the quotes. For "Press" to "Pressed", 7 characters are replaced
  // by 9 and the search goes on 9 further, past what was just written.
  for (size_t at = 0; (at = text.find("\"" + from + "\"", at)) != std::string::npos; at += to.size() + 2)
    text.replace(at, from.size() + 2, "\"" + to + "\"");
  ctrl = Json::parse(text);
}

// Gives each test a scene, a folder for the edited copies and the registered game types. Materials
// are not loaded here, unlike in SceneCheck.
struct ControllerCheck : ::testing::Test {
  TestScene scene;
  TempFolder dir{"controller-check"};
  void SetUp() override { RegisterGameTypes(); }
};

// Each case checks the shipped controller first and then the same controller with one edit, under
// the same role. As the first must pass, the single message of the second can only come from the
// edit.
TEST_F(ControllerCheck, EachBrokenControllerIsRefusedWithItsMessage) {
  using Edit = std::function<void(Json&)>;
  struct Case {
    // Also the file name of the edited copy, so it must be unique within the list and fit for a
    // file name.
    const char* name;
    const char* controller;
    // Tells the checker which part the controller is played as, and is repeated at the start of
    // the expected message.
    const char* role;
    Edit edit;
    const char* message;  // after "as the <role> controller: "
  };
  // The bracket that ends many of the messages names the state the controller was in when the
  // check gave up, not the one that was broken. With the event of "Up" removed, the tool still
  // passes through "Up" and comes to rest, so the message says "Idle".
  const Case cases[] = {
      {"strike-event-removed", "animators/hammer.json", "tool",
       [](Json& c) { c["clips"]["Strike"]["events"] = Json::array(); },
       "shown, while \"Press\" holds the tool never calls ToolIsDown (now in \"Strike\")"},
      {"strike-event-misspelt", "animators/hammer.json", "tool",
       [](Json& c) { c["clips"]["Strike"]["events"][0]["op"] = "ToolIsDwon"; },
       "shown, while \"Press\" holds the tool never calls ToolIsDown (now in \"Strike\")"},
      {"up-event-removed", "animators/hammer.json", "tool", [](Json& c) { c["clips"]["Up"]["events"] = Json::array(); },
       "after a press, the tool never comes back up: no ToolIsUp (now in \"Idle\")"},
      {"up-event-misspelt", "animators/screwdriver.json", "tool",
       [](Json& c) { c["clips"]["Up"]["events"][0]["op"] = "ToolIsUP"; },
       "after a press, the tool never comes back up: no ToolIsUp (now in \"Idle\")"},
      {"idle-event-removed", "animators/hammer.json", "tool",
       [](Json& c) { c["clips"]["Idle"]["events"] = Json::array(); },
       "after a press, the tool never settles in \"Idle\" calling ToolIsIdle (now in \"Idle\")"},
      {"idle-state-renamed", "animators/hammer.json", "tool", [](Json& c) { RenameState(c, "Idle", "Rest"); },
       "has no state \"Idle\" on its first layer, where the tool rests and takes a press"},
      {"up-state-removed", "animators/hammer.json", "tool",
       [](Json& c) {
         // The transitions that led to "Up" are sent on to "Idle", so that none points at a state
         // that is gone and the lost ToolIsUp is the only fault. Index 0 counts on the one to "Up"
         // being first in both lists.
         c["layers"][0]["states"].erase("Up");
         Transitions(c, "Strike")[0]["to"] = "Idle";
         Transitions(c, "Mistake")[0]["to"] = "Idle";
       },
       "after a press, the tool never comes back up: no ToolIsUp (now in \"Idle\")"},
      {"strike-state-removed", "animators/hammer.json", "tool",
       [](Json& c) {
         // Both ways into "Strike" are redirected, from rest and from "Show". A press then leads
         // straight to "Up", the state the message names, and ToolIsDown is never called.
         c["layers"][0]["states"].erase("Strike");
         Transitions(c, "Idle")[0]["to"] = "Up";
         Transitions(c, "Show")[0]["to"] = "Up";
       },
       "shown, while \"Press\" holds the tool never calls ToolIsDown (now in \"Up\")"},
      // A tool just shown still strikes from "Show"; the next nail's press finds it resting.
      {"press-transition-removed", "animators/hammer.json", "tool",
       [](Json& c) { DropTransitionTo(c, "Idle", "Strike"); },
       "at the next nail, while \"Press\" holds the tool never calls ToolIsDown (now in \"Idle\")"},
      {"release-transition-removed", "animators/hammer.json", "tool",
       [](Json& c) { DropTransitionTo(c, "Strike", "Up"); },
       "after a press, the tool never comes back up: no ToolIsUp (now in \"Strike\")"},
      {"rest-transition-removed", "animators/screwdriver.json", "tool",
       [](Json& c) { DropTransitionTo(c, "Up", "Idle"); },
       "after a press, the tool never settles in \"Idle\" calling ToolIsIdle (now in \"Up\")"},
      {"mistake-transition-removed", "animators/hammer.json", "tool",
       [](Json& c) { DropTransitionTo(c, "Mistake", "Up"); },
       "after a \"Mistake\", the tool never comes back up: no ToolIsUp (now in \"Mistake\")"},
      {"strike-speed-zero", "animators/hammer.json", "tool",
       [](Json& c) { c["layers"][0]["states"]["Strike"]["speed"] = 0; },
       "shown, while \"Press\" holds the tool never calls ToolIsDown (now in \"Strike\" at speed 0.00)"},
      {"turn-speed-negative", "animators/screwdriver.json", "tool",
       [](Json& c) { c["layers"][0]["states"]["Turn"]["speed"] = -1; },
       "shown, while \"Press\" holds the tool never calls ToolIsDown (now in \"Turn\" at speed -1.00)"},
      {"press-renamed", "animators/hammer.json", "tool", [](Json& c) { RenameParameter(c, "Press", "Pressed"); },
       "has no bool parameter \"Press\", which the game sets"},
      {"offer-event-removed", "animators/offers.json", "offers",
       [](Json& c) { c["clips"]["ShowNextOffer"]["events"] = Json::array(); },
       "\"ShowNextOffer\" never calls OnOfferPrepare, which puts up the next offer (now in \"Next\")"},
      {"offer-transition-removed", "animators/offers.json", "offers", [](Json& c) { DropTransitionTo(c, "*", "Next"); },
       "\"ShowNextOffer\" never calls OnOfferPrepare, which puts up the next offer (now in \"First\")"},
      {"multiplier-transition-removed", "animators/winnings.json", "winnings",
       [](Json& c) { DropTransitionTo(c, "*", "Multiplier"); },
       "\"ShowMultiplier\" moves nothing: no transition takes it"},
      {"offers-never-shown", "animators/winnings.json", "winnings",
       [](Json& c) {
         // The curve is picked by its position, so it has to stay the first one in the clip.
         Json& curves = c["clips"]["ShowOffers"]["curves"];
         curves.erase(0);  // the "active" key of Offers
       },
       "after \"ShowOffers\" Offers stays hidden; the game leaves showing it to this animation"},
      {"stars-trigger-renamed", "animators/stars.json", "stars", [](Json& c) { RenameParameter(c, "Show", "Appear"); },
       "has no trigger parameter \"Show\", which the game sets"},
      {"gallery-hide-removed", "animators/gallery.json", "gallery",
       [](Json& c) {
         // Finds the transitions to drop by the word "false" anywhere in their text, whatever the
         // layout of the condition. The inner loop runs backwards because erasing moves later
         // entries down: with three transitions, i is 2, 1 and 0, and the test before the
         // decrement stops it there without wrapping.
         for (auto& [name, st] : c["layers"][0]["states"].items())
           if (st.contains("transitions"))
             for (size_t i = st["transitions"].size(); i-- > 0;)
               if (st["transitions"][i].dump().find("false") != std::string::npos) st["transitions"].erase(i);
       },
       "\"Visible\" set false moves nothing: no transition takes it"},
      {"present-transition-removed", "animators/model.json", "model",
       [](Json& c) { c["layers"][0]["any_state"] = Json::array(); },
       "\"Present\" moves nothing: no transition takes it"},
      {"shatter-state-renamed", "animators/nail.json", "nail",
       [](Json& c) { RenameState(c, "shattered_nail", "shattered"); },
       "has no state \"shattered_nail\" on its first layer, which the game plays"},
  };
  // What the scene's winnings panel and star panel leave to their animations.
  const std::vector<std::pair<std::string, std::string>> shown = {
      {"offers", "Offers"}, {"multiplier", "Multiplier"}, {"noThanks", "NoThanks"}, {"banner", "Banner"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<ContentProblem> problems;
    // The shipped controller passes as it is.
    EXPECT_TRUE(CheckControllerRole(c.controller, c.role, problems, shown));
    for (const ContentProblem& p : problems) ADD_FAILURE() << p.file << ": " << p.message;
    // Emptied so that the count below covers the edited copy alone.
    problems.clear();
    // Read afresh for each case. Many cases share hammer.json, and their edits must not add up.
    Json ctrl = ReadContent(c.controller);
    c.edit(ctrl);
    // Write takes the bare name, while the checker is given the full path from Sub and has to
    // report that same path in its problem.
    const std::string file = dir.Sub(std::string(c.name) + ".json");
    dir.Write(std::string(c.name) + ".json", ctrl.dump());
    EXPECT_FALSE(CheckControllerRole(file, c.role, problems, shown));
    // Surplus problems are listed before the ASSERT below ends the test. The first is left out
    // because it is compared in full further down.
    for (size_t i = 1; i < problems.size(); ++i) ADD_FAILURE() << "also: " << problems[i].message;
    // Guards the two uses of problems[0]. Being fatal, it also ends the whole test, so the cases
    // after a failing one are not run.
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_EQ(problems[0].file, file);
    EXPECT_EQ(problems[0].message, "as the " + std::string(c.role) + " controller: " + c.message);
  }
}

// The game scene's components by object path, for edits.
Json& Component(Json& scene, const std::string& path, const std::string& type) {
  // Follows the path one name at a time, from the scene's "objects" down through each "children"
  // list, and returns the component itself, so that edits land in the caller's scene.
  Json* list = &scene["objects"];
  Json* at = nullptr;
  size_t from = 0;
  while (from <= path.size()) {
    size_t slash = path.find('/', from);
    std::string name = path.substr(from, slash == std::string::npos ? std::string::npos : slash - from);
    // Moves to the start of the next name, or one past the end after the last. For
    // "HUD/MoneyPanel", 14 characters long, from goes 0, 4, 15, and 15 ends the walk.
    from = slash == std::string::npos ? path.size() + 1 : slash + 1;
    at = nullptr;
    // There is no break, so among siblings of the same name the last one is taken.
    for (Json& o : *list)
      if (o["name"] == name) at = &o;
    // Leaves with the object found when this was the last name, or with null when no object has
    // the name.
    if (!at || from > path.size()) break;
    if (!at->contains("children")) {
      // The path goes on but the object has no children. Without this reset the parent would be
      // searched for the component instead.
      at = nullptr;
      break;
    }
    list = &(*at)["children"];
  }
  if (at)
    for (Json& c : (*at)["components"])
      if (c["type"] == type) return c;
  ADD_FAILURE() << "no " << type << " on " << path;
  // A reference has to be returned even now, and a static one outlives the call. The test has
  // already been marked as failed.
  static Json none;
  return none;
}

struct SceneCheck : ::testing::Test {
  TestScene scene;
  TempFolder dir{"scene-check"};
  // A failed ASSERT in SetUp keeps the test body from running, so no scene is checked without its
  // materials.
  void SetUp() override {
    RegisterGameTypes();
    std::string error;
    ASSERT_TRUE(Materials::LoadFile("materials.json", error)) << error;
  }
};

// Unlike the controller cases, a broken scene may give several problems. It is enough that it is
// refused and that the expected message is among them.
TEST_F(SceneCheck, EachBrokenSceneIsRefusedWithItsMessage) {
  using Edit = std::function<void(Json&)>;
  struct Case {
    const char* name;
    Edit edit;
    std::string message;  // one of the messages, or the end of one (the loader's, after its JSON path)
    // True for the two cases that the loader refuses, where only the end of the message is
    // compared.
    bool ending = false;
  };
  // A reference counts as unset whether its key is erased, its value is null or, for the stars,
  // its list is empty. The cases cover all three and expect the same wording.
  const std::vector<Case> cases = {
      {"winnings-unset", [](Json& s) { Component(s, "EndScreen", "ScreenEnd").erase("winningsHolder"); },
       "EndScreen: ScreenEnd.winningsHolder is unset, and the game follows it"},
      {"model-holder-null", [](Json& s) { Component(s, "Arena", "Arena")["modelHolder"] = nullptr; },
       "Arena: Arena.modelHolder is unset, and the game follows it"},
      {"offers-panel-unset", [](Json& s) { Component(s, "EndScreen/Winnings", "WinningsHolder").erase("offersPanel"); },
       "EndScreen/Winnings: WinningsHolder.offersPanel is unset, and the game follows it"},
      {"gallery-template-unset",
       [](Json& s) { Component(s, "Gallery", "ScreenGallery").erase("galleryGroupTemplate"); },
       "Gallery: ScreenGallery.galleryGroupTemplate is unset, and the game follows it"},
      {"offer-animator-unset",
       [](Json& s) { Component(s, "EndScreen/Winnings/Offers", "OffersDisplay").erase("animator"); },
       "EndScreen/Winnings/Offers: OffersDisplay.animator is unset, and the game follows it"},
      {"no-star-list", [](Json& s) { Component(s, "EndScreen/Stars", "StarsDisplay")["stars"] = Json::array(); },
       "EndScreen/Stars: StarsDisplay.stars is unset, and the game follows it"},
      {"accept-op-misspelt",
       [](Json& s) { Component(s, "EndScreen/Winnings/Offers/Accept", "Button")["onClick"]["op"] = "OnAcceptPres"; },
       "onClick: no component of the referenced object has the operation \"OnAcceptPres\"", true},
      {"tool-holder-dangling",
       [](Json& s) { Component(s, "Arena", "Arena")["toolHolder"]["ref"] = "CameraRig/NoSuchPivot"; },
       "toolHolder: dangling reference \"CameraRig/NoSuchPivot\"", true},
      {"no-end-screen",
       [](Json& s) {
         Json& objects = s["objects"];
         // The size is read again on each turn, so the loop stays within the list after the erase.
         for (size_t i = 0; i < objects.size(); ++i)
           if (objects[i]["name"] == "EndScreen") objects.erase(i);
       },
       "has no ScreenEnd, which the game reaches from anywhere"},
      {"money-controller-missing",
       [](Json& s) { Component(s, "HUD/MoneyPanel", "Animator")["controller"] = "animators/no_such.json"; },
       "the animator of MoneyPanel plays animators/no_such.json, which does not load"},
      {"money-controller-unset", [](Json& s) { Component(s, "HUD/MoneyPanel", "Animator").erase("controller"); },
       "the animator of MoneyPanel plays no controller; the game drives it as the money animation"},
      {"winnings-plays-the-stars",
       [](Json& s) { Component(s, "EndScreen/Winnings", "Animator")["controller"] = "animators/stars.json"; },
       "as the winnings controller: has no trigger parameter \"Reset\", which the game sets"},
  };
  std::vector<ContentProblem> problems;
  EXPECT_TRUE(CheckScene("scenes/game.json", problems));
  for (const ContentProblem& p : problems) ADD_FAILURE() << p.file << ": " << p.message;
  // Read once and kept const. Each case edits its own deep copy, so no edit reaches the next case.
  const Json shipped = ReadContent("scenes/game.json");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Json s = shipped;
    c.edit(s);
    const std::string file = dir.Sub(std::string(c.name) + ".json");
    dir.Write(std::string(c.name) + ".json", s.dump());
    // The list is shared by all cases and has to start empty for each.
    problems.clear();
    EXPECT_FALSE(CheckScene(file, problems));
    ASSERT_FALSE(problems.empty());
    bool found = false;
    for (const ContentProblem& p : problems) {
      // The length is compared first because the sizes are unsigned: for a message shorter than
      // the expected ending, the subtraction would wrap to a huge position and compare would
      // throw.
      const bool match =
          c.ending ? p.message.size() >= c.message.size() &&
                         p.message.compare(p.message.size() - c.message.size(), c.message.size(), c.message) == 0
                   : p.message == c.message;
      found = found || match;
    }
    // Gathers everything the checker said, so that a failure shows what came in place of the
    // expected message.
    std::string all;
    for (const ContentProblem& p : problems) all += p.file + ": " + p.message + "\n";
    EXPECT_TRUE(found) << all;
  }
}

}  // namespace
}  // namespace ng
