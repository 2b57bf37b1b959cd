// ContentCheck: tells whether the authored levels can be played, before anyone plays them.
//
//   std::vector<ContentProblem> problems;
//   if (!CheckContent(Content::Root(), problems))
//     for (const ContentProblem& p : problems) Log::Error(p.file + ": " + p.message);
//
// A level is refused when its model has no mark region, a region asks for a mark type other
// than nail or screw, a region has fewer than one curve sample or more marks than samples, an
// obstacle template is missing for a type it uses, a reference the level flow follows is unset
// or points outside the model, a mark does not lie on a face of the model's meshes, or a part is
// never asked for by any region. The game scene is refused when the Arena has no tool template
// for a mark type some level uses, or when the first level of the GameManager's list has a
// price, or when a level of that list does not load. Every animator controller under animators/
// must load, and so must the controller of every animator in a level or tool. Loading goes
// through the engine's readers with every bound the game relies on (numbers that fit their
// fields, sizes and nesting depths), so a file that does not load is a problem too, named with
// its JSON path. Checking needs the game's types registered and an active
// scene: each level is instantiated once (and destroyed) so its marks come out in world space.
#pragma once
#include <set>
#include <string>
#include <vector>

#include "core/GameTypes.h"

namespace ng {

class GameObject;

struct ContentProblem {
  std::string file;     // content path of the file at fault ("levels/stool.json")
  std::string message;  // what is wrong, naming the object inside the file
};

// Checks one loaded level template. Appends its problems; true when there were none.
// `usedTypes`, when given, receives every mark type the level's regions ask for.
bool CheckLevel(const GameObject& levelTemplate, const std::string& file, std::vector<ContentProblem>& out,
                std::set<MarkType>* usedTypes = nullptr);

// Checks the Arena of a scene file: a tool template of the right type for every type in `used`.
bool CheckToolTemplates(const std::string& sceneFile, const std::set<MarkType>& used,
                        std::vector<ContentProblem>& out);

// Checks that every level of the GameManager's "levels" list in a scene file loads and that the
// first one costs 0.
bool CheckFirstLevelIsFree(const std::string& sceneFile, std::vector<ContentProblem>& out);

// Makes `contentRoot` the content root, loads materials.json, every level under levels/ and the
// tools of scenes/game.json, and checks them all. True when nothing is wrong.
bool CheckContent(const std::string& contentRoot, std::vector<ContentProblem>& out);

}  // namespace ng
