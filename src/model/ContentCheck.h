// ContentCheck: tells whether the authored levels can be played, before anyone plays them, and
// whether they look like good levels.
//
//   std::vector<ContentProblem> problems;
//   if (!CheckContent(Content::Root(), problems))
//     for (const ContentProblem& p : problems) Log::Error(p.file + ": " + p.message);
//
// Two kinds of finding:
//
// Unplayable (checked at every game start, which refuses such content): a level whose model has
// no mark region, a region asks for a mark type other than nail or screw, a region has fewer
// than one curve sample or more marks than samples, an obstacle template is missing for a type
// it uses, a reference the level flow follows is unset or points outside the model, a mark does
// not lie on a face of the model's meshes, or a part is never asked for by any region. The game
// scene is refused when the Arena has no tool template for a mark type some level uses, when the
// first level of the GameManager's list has a price, when a level of that list does not load,
// when the scene itself does not load as the game loads it, or when a reference the game follows
// from the scene (GameManager, Arena, camera, HUD, end screen, gallery) is unset. Every animator
// controller under animators/ must load, and so must the controller of every animator in a
// level, tool or the scene. The controllers the game waits on are played through: a tool's must
// come into view, strike (calling ToolIsDown) while "Press" holds, come back up (ToolIsUp) and
// settle in "Idle" (ToolIsIdle) after a press and after a "Mistake"; the offer card's
// "ShowNextOffer" must call OnOfferPrepare; every trigger and bool the game sets must exist and
// move its machine, and a state the game plays by name ("shattered_nail") must exist. Loading
// goes through the engine's readers with every bound the game relies on, so a file that does not
// load is a problem too, named with its JSON path.
// A tool's controller must also strike at least twice at the starting speed and settle after
// "Away" and "Show"; each motion gets 10 s. The winnings, stars, star, gallery, model, money,
// pack and nail controllers must have every parameter the game sets, and what the game leaves to
// an animation to show (the winnings' panels, the stars' banner, a star's filled image) must be
// active after it. A free first level means a player with nothing can always play.
//
// Geometry (ContentCheckOptions::geometry; under a tenth of a millisecond a level, but of no use
// to a player, so only check-content and the tests run it): every mark lies on a face of a piece that is in place when
// the mark comes (within 2 % of the model's bounding-box diagonal, the face turned the mark's way), the mark's ring
// (the nail's ShadowBad/Good/Perfect) fits on that face, no two rings overlap, and every mesh piece lies inside the box
// the camera frames (ModelFrame.h).
// "Turned the mark's way" is a normal within about 20 degrees of the mark's up; a ring fits when
// its rim, sampled at 24 points, hangs off the coplanar triangles by at most a tenth of its radius.
//
// Checking needs the game's types registered and an active scene: each level is instantiated
// once (and destroyed) so its marks come out in world space.
#pragma once
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/GameTypes.h"
#include "core/Reflection.h"

namespace ng {

class GameObject;

// The array member `member` of the first component of type `type` in a scene file's objects
// (depth first), or null: how the checkers find the scene's authored lists (levels, tools).
const Json* FindAuthoredList(const Json& scene, const char* type, const char* member);

enum class ProblemKind {
  Unplayable,  // the game cannot play it, or would stop: refused at every start
  Geometry,    // it plays, but does not look right (marks off the surface, rings, the frame)
};

struct ContentProblem {
  std::string file;     // content path of the file at fault ("levels/stool.json")
  std::string message;  // what is wrong, naming the object inside the file
  ProblemKind kind = ProblemKind::Unplayable;
};

// How the geometric checks run: skipped (the game's start), reported (listed, but the content
// still passes) or required (a finding fails the check, like an unplayable one).
enum class GeometryCheck { Skip, Report, Require };

// Whether the shipped levels must pass the geometric checks. check-content's default and the
// shipped-content test follow it; `check-content --strict` requires them whatever it says.
inline constexpr bool kShippedGeometryRequired = true;

struct ContentCheckOptions {
  GeometryCheck geometry = GeometryCheck::Skip;
};

// Whether a finding counts against the content under these options.
bool Counts(const ContentProblem& p, const ContentCheckOptions& options);

// Checks one loaded level template. Appends its problems; true when none counts.
// `usedTypes`, when given, receives every mark type the level's regions ask for.
bool CheckLevel(const GameObject& levelTemplate, const std::string& file, std::vector<ContentProblem>& out,
                std::set<MarkType>* usedTypes = nullptr, const ContentCheckOptions& options = {});

// Checks the Arena of a scene file: a tool template of the right type for every type in `used`,
// each with a controller that plays the way the game waits on.
bool CheckToolTemplates(const std::string& sceneFile, const std::set<MarkType>& used, std::vector<ContentProblem>& out);

// Checks that every level of the GameManager's "levels" list in a scene file loads and that the
// first one costs 0.
bool CheckFirstLevelIsFree(const std::string& sceneFile, std::vector<ContentProblem>& out);

// Checks that a scene file loads as the game loads it, that the references the game follows
// from it are set, and that the controllers of its animators play the way the game waits on.
bool CheckScene(const std::string& sceneFile, std::vector<ContentProblem>& out);

// Checks one animator controller against what the game waits for from it, by playing it on a
// bare object: `role` is "tool", "offers", "winnings", "stars", "star", "gallery", "model",
// "money", "pack" or "nail". `shown` pairs a key of what the role's animation must show
// ("offers", "multiplier", "noThanks" for the winnings, "banner" for the stars, "shown" for a
// star) with the object's path under the animator. Problems are named with the controller's file.
bool CheckControllerRole(const std::string& controllerFile, const std::string& role, std::vector<ContentProblem>& out,
                         const std::vector<std::pair<std::string, std::string>>& shown = {});

// Makes `contentRoot` the content root, loads materials.json, every level under levels/ and the
// tools and scene of scenes/game.json, and checks them all. True when nothing counts.
bool CheckContent(const std::string& contentRoot, std::vector<ContentProblem>& out,
                  const ContentCheckOptions& options = {});

}  // namespace ng
