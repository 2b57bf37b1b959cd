// DifficultyCheck: the authored difficulty curve (content/difficulty.json) and the check that the
// scene's level list follows it.
//
//   std::vector<ContentProblem> problems;
//   CheckDifficulty("scenes/game.json", "difficulty.json", problems);   // CheckContent calls it
//
// The curve has one row per level in the order a player meets them: category by category in
// pack order, then by position in the GameManager's list. A row names the level file and what
// the level must have there: its marks, its regions, its screws (marks of screw regions), the
// parts that fly in (distinct parts asked for by regions) and its price (ModelLevelCost). The
// level list, put in player order, must be the rows' level files in the rows' order, and each
// level must have exactly its row's figures. The curve itself must rise: marks and prices never
// fall from one row to the next, the price rises wherever the marks do, and the first row is
// free. Findings name the level file (a level off its row) or the curve file (the curve itself).
//
// Stored progress names levels by their list position, so the first twenty levels keep theirs
// (five per category in pack order); the later ones follow, grouped by category.
#pragma once
#include <string>
#include <vector>

#include "core/GameTypes.h"
#include "model/ContentCheck.h"

namespace ng {

class GameObject;

// What a level has that the curve sets.
struct LevelFigures {
  ModelGroup category = ModelGroup::Decorations;
  int marks = 0;
  int regions = 0;
  int screws = 0;
  int parts = 0;
  int price = 0;
};

struct CurveRow {
  int rank = 0;          // place in player order, from 0
  std::string level;     // content path of the level file ("levels/stool.json")
  LevelFigures figures;  // what the level must have there
};

// The figures of a loaded level template.
LevelFigures FiguresOf(const GameObject& levelTemplate);

// Reads a curve file (content path). Appends the file's own problems (unreadable, a row missing
// a figure, ranks out of order, a curve that falls); true when there were none.
bool ReadDifficultyCurve(const std::string& curveFile, std::vector<CurveRow>& rows, std::vector<ContentProblem>& out);

// Checks the GameManager's level list of a scene file against the curve. True when nothing is wrong.
bool CheckDifficulty(const std::string& sceneFile, const std::string& curveFile, std::vector<ContentProblem>& out);

}  // namespace ng
