/*
 * Measures the levels a scene lists and compares them, in player order, with an authored curve of
 * figures. CheckDifficulty drives the work: ReadDifficultyCurve parses the curve and tests that it
 * rises, ListedLevels takes the level files from the scene, and FiguresOf counts what each loaded
 * level asks of the player. The levels are then sorted by category and matched to the curve rows
 * by position. Findings are appended to the caller's problem list, and the two checking functions
 * judge success by whether that list grew during their own call.
 */
#include "model/DifficultyCheck.h"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <set>

#include "core/Content.h"
#include "core/GameObject.h"
#include "core/Prefab.h"
#include "core/Reflection.h"
#include "model/MarkRegion.h"
#include "model/MarksManager.h"
#include "model/Model.h"
#include "model/ModelPart.h"

namespace ng {

namespace {

// The order must match the array in FigureOf, since both are read with the same index. These
// strings are also the JSON keys of a curve row and the words used in the messages.
constexpr const char* kFigureNames[] = {"marks", "regions", "screws", "parts", "price"};

// Gives a writable pointer into `f`, so one loop can fill or compare the figures. The index is not
// checked: it must be 0 to 4.
int* FigureOf(LevelFigures& f, int i) {
  int* all[] = {&f.marks, &f.regions, &f.screws, &f.parts, &f.price};
  return all[i];
}

// The category as the files name it.
std::string CategoryName(ModelGroup g) {
  const std::string_view name = EnumName(g);
  return name.empty() ? "?" : std::string(name);
}

// The level files of the GameManager's list in a scene file, in list order; empty on a problem.
std::vector<std::string> ListedLevels(const std::string& sceneFile, std::vector<ContentProblem>& out) {
  std::vector<std::string> files;
  Json scene;
  std::string error;
  if (!Content::ReadJson(sceneFile, scene, error)) {
    out.push_back({sceneFile, error});
    return files;
  }
  // The pointer leads into `scene`, so the file names are copied out before that document goes
  // away.
  if (const Json* levels = FindAuthoredList(scene, "GameManager", "levels")) {
    // An entry without a prefab string becomes an empty name instead of being dropped, so
    // positions in the result stay equal to indexes in the scene's list.
    for (const Json& entry : *levels)
      files.push_back(entry.is_object() && entry.contains("prefab") && entry["prefab"].is_string()
                          ? entry["prefab"].get<std::string>()
                          : std::string());
    return files;
  }
  out.push_back({sceneFile, "no GameManager with a levels list"});
  return files;
}

}  // namespace

// Screws are counted within the marks, not beside them. Two regions of 3 nails and 2 screws that
// need the same part give regions 2, marks 5, screws 2 and parts 1.
LevelFigures FiguresOf(const GameObject& levelTemplate) {
  LevelFigures f;
  auto& root = const_cast<GameObject&>(levelTemplate);
  if (const Model* m = root.GetComponent<Model>()) f.category = m->Group;
  if (const ModelLevelCost* c = root.GetComponent<ModelLevelCost>()) f.price = c->Cost;
  // The regions the game plays: those under the marks manager, active ones, as its Reset finds them.
  GameObject* marksRoot = &root;
  if (const Model* m = root.GetComponent<Model>(); m && m->marksManager) marksRoot = m->marksManager->gameObject();
  // A set, so a part needed by several regions counts once; regions with no needed part add
  // nothing.
  std::set<const ModelPart*> parts;
  for (MarkRegion* r : marksRoot->GetComponentsInChildren<MarkRegion>()) {
    ++f.regions;
    f.marks += r->MarksNumber;
    if (r->RegionType == MarkType::NailScrew) f.screws += r->MarksNumber;
    if (r->neededPart) parts.insert(r->neededPart.get());
  }
  f.parts = static_cast<int>(parts.size());
  return f;
}

// Refills `rows` and reports as many faults as it can in one pass. A row with a bad field is still
// kept, with that field left at its default, so false does not mean that `rows` is empty.
bool ReadDifficultyCurve(const std::string& curveFile, std::vector<CurveRow>& rows, std::vector<ContentProblem>& out) {
  const size_t before = out.size();
  rows.clear();
  Json doc;
  std::string error;
  if (!Content::ReadJson(curveFile, doc, error)) {
    out.push_back({curveFile, error});
    return false;
  }
  if (!doc.is_object() || !doc.contains("levels") || !doc["levels"].is_array() || doc["levels"].empty()) {
    out.push_back({curveFile, "has no \"levels\" list of rows"});
    return false;
  }
  const Json& list = doc["levels"];
  for (size_t i = 0; i < list.size(); ++i) {
    const Json& j = list[i];
    const std::string where = "row " + std::to_string(i);
    CurveRow row;
    if (!j.is_object()) {
      out.push_back({curveFile, where + " is not an object"});
      continue;
    }
    // The contains test must come first: on a const Json, operator[] with a missing key is
    // undefined behaviour.
    if (!j.contains("rank") || !j["rank"].is_number_integer() || j["rank"].get<int64_t>() != static_cast<int64_t>(i))
      out.push_back({curveFile, where + ": rank must be " + std::to_string(i) + " (rows go in player order from 0)"});
    row.rank = static_cast<int>(i);
    if (j.contains("level") && j["level"].is_string())
      row.level = j["level"].get<std::string>();
    else
      out.push_back({curveFile, where + ": no level file"});
    if (!j.contains("category") || !j["category"].is_string() ||
        !EnumFromName(j["category"].get<std::string>(), row.figures.category))
      out.push_back({curveFile, where + ": no category (Decorations, Furniture, Office or Nature)"});
    // The upper bound keeps the narrowing to int in range; 1000000 itself is already refused.
    for (int k = 0; k < 5; ++k) {
      const char* name = kFigureNames[k];
      if (j.contains(name) && j[name].is_number_integer() && j[name].get<int64_t>() >= 0 &&
          j[name].get<int64_t>() < 1000000)
        *FigureOf(row.figures, k) = static_cast<int>(j[name].get<int64_t>());
      else
        out.push_back({curveFile, where + ": \"" + name + "\" must be a whole number from 0"});
    }
    rows.push_back(row);
  }
  // The curve rises in player order: a category's start never falls back below the end of the
  // one before, and a player's money always buys more marks for more.
  for (size_t i = 1; i < rows.size(); ++i) {
    const LevelFigures &a = rows[i - 1].figures, &b = rows[i].figures;
    const std::string where = "rank " + std::to_string(i) + " (" + rows[i].level + ")";
    if (b.marks < a.marks)
      out.push_back({curveFile, where + ": " + std::to_string(b.marks) + " marks after " + std::to_string(a.marks) +
                                    "; the marks never fall in player order"});
    // At most one price finding comes from each pair. After 10 marks at price 100, 12 marks at 100
    // is reported and 12 at 101 passes; equal marks may keep the price or raise it.
    if (b.price < a.price)
      out.push_back({curveFile, where + ": price " + std::to_string(b.price) + " after " + std::to_string(a.price) +
                                    "; prices never fall in player order"});
    else if (b.marks > a.marks && b.price == a.price)
      out.push_back({curveFile, where + ": more marks than rank " + std::to_string(i - 1) + " at the same price " +
                                    std::to_string(b.price) + "; the price rises with the marks"});
  }
  if (!rows.empty() && rows.front().figures.price != 0)
    out.push_back({curveFile, "rank 0 costs " + std::to_string(rows.front().figures.price) +
                                  "; the first level a player meets is free"});
  // `out` may already hold findings from earlier checks, so only growth since entry counts as
  // failure.
  return out.size() == before;
}

bool CheckDifficulty(const std::string& sceneFile, const std::string& curveFile, std::vector<ContentProblem>& out) {
  const size_t before = out.size();
  std::vector<CurveRow> rows;
  // The result can be ignored because curve problems land in `out` after `before` was taken, which
  // makes the final comparison fail. The rows that were read are still compared.
  ReadDifficultyCurve(curveFile, rows, out);
  const std::vector<std::string> listed = ListedLevels(sceneFile, out);
  // Stops here, since with no levels every curve row would be reported as past the end of the
  // list.
  if (listed.empty()) return false;

  // Player order: by category in pack order, then by place in the list.
  struct Entry {
    // Position in the scene's list, kept for the messages because sorting and skipped entries make
    // it differ from the rank.
    size_t index;
    std::string file;
    LevelFigures figures;
  };
  std::vector<Entry> order;
  for (size_t i = 0; i < listed.size(); ++i) {
    if (listed[i].empty()) continue;  // CheckFirstLevelIsFree names a list entry that is no file
    LoadResult r = Assets::LoadPrefab(listed[i]);
    if (!r) continue;  // and one that does not load
    // Only the figures are kept, so the loaded template is not needed after this pass.
    order.push_back({i, listed[i], FiguresOf(*r.root)});
  }
  // The sort must be stable to keep list order inside a category. Levels with category values 1,
  // 0, 1, 0 come out as list indexes 1, 3, 0, 2.
  std::stable_sort(order.begin(), order.end(), [](const Entry& a, const Entry& b) {
    return static_cast<int>(a.figures.category) < static_cast<int>(b.figures.category);
  });

  for (size_t rank = 0; rank < order.size(); ++rank) {
    const Entry& e = order[rank];
    const std::string at = "rank " + std::to_string(rank) + " in player order, list index " + std::to_string(e.index);
    if (rank >= rows.size()) {
      out.push_back({e.file, "has no row in " + curveFile + " (" + at + ")"});
      continue;
    }
    const CurveRow& row = rows[rank];
    if (row.level != e.file) {
      out.push_back({e.file, "is where " + curveFile + " puts " + (row.level.empty() ? "no level" : row.level) + " (" +
                                 at + ")"});
      // The row describes a different level, so comparing its figures would only add misleading
      // findings.
      continue;
    }
    // Category is compared apart from the loop below, because FigureOf reaches only the int
    // figures.
    if (row.figures.category != e.figures.category)
      out.push_back({e.file, std::string("is ") + CategoryName(e.figures.category) + "; " + curveFile + " has it in " +
                                 CategoryName(row.figures.category)});
    // Copies, because FigureOf takes a non-const reference while `row` and `e` are const.
    LevelFigures want = row.figures, have = e.figures;
    for (int k = 0; k < 5; ++k)
      if (*FigureOf(have, k) != *FigureOf(want, k)) {
        const std::string name = kFigureNames[k];
        const std::string what = name == "price"
                                     ? "costs " + std::to_string(have.price) + " where " + curveFile +
                                           " prices it at " + std::to_string(want.price)
                                     : "has " + std::to_string(*FigureOf(have, k)) + " " + name + " where " +
                                           curveFile + " asks for " + std::to_string(*FigureOf(want, k));
        out.push_back({e.file, what + " (" + at + ")"});
      }
  }
  // Rows left without a level: with 8 levels and 10 rows, ranks 8 and 9 are reported. The loop
  // does not run when there are at least as many levels as rows.
  for (size_t rank = order.size(); rank < rows.size(); ++rank)
    out.push_back({curveFile, "rank " + std::to_string(rank) + " (" + rows[rank].level +
                                  ") is past the end of the level list of " + sceneFile});
  return out.size() == before;
}

}  // namespace ng
