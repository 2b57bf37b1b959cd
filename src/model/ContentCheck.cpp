/*
 * Loads authored content and appends every fault it finds to one shared problem list, carrying on
 * after a fault wherever the next check can still run. CheckContent drives the whole pass:
 * materials, then levels, then animator controllers, then the game scene. CheckLevel first tests a
 * template's references, then lays out the marks of a temporary live copy. The mark types gathered
 * from the levels decide which tool templates the scene must offer, so levels have to be checked
 * before tools. Several checks compare the list's size before and after to learn whether they
 * added anything.
 */
#include "model/ContentCheck.h"

#include <algorithm>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <sstream>

#include "core/Animator.h"
#include "core/AnimatorController.h"
#include "core/Content.h"
#include "core/Mesh.h"
#include "core/Prefab.h"
#include "core/Rendering.h"
#include "hitting/NailLevel.h"
#include "hitting/NailScrew.h"
#include "hitting/Tool.h"
#include "model/MarkRegion.h"
#include "model/MarksManager.h"
#include "model/Model.h"
#include "model/ModelPart.h"
#include "model/ModelVisuals.h"

namespace ng {
namespace {

// Walks up the parent chain starting at `t` itself, so the root counts as inside itself. A null
// `t` gives false.
bool IsInside(const Transform* t, const GameObject* root) {
  for (; t; t = t->parent())
    if (t->gameObject() == root) return true;
  return false;
}

const char* TypeName(MarkType type) {
  switch (type) {
    case MarkType::NailLevel: return "NailLevel";
    case MarkType::NailScrew: return "NailScrew";
    default: return "None";
  }
}

// Where a mark sits: on a face of one of the model's visible mesh boxes, with its up (the
// direction the obstacle stands out) leaving that box.
bool LiesOnSurface(const std::vector<MeshRenderer*>& pieces, Vector3 p, Vector3 up) {
  // A mark may sit up to 0.03 off the box, while a point 0.05 behind it must be inside and one
  // 0.05 ahead outside. For an unscaled box with its top at y = 1 and up along y, a mark at 1.02
  // passes (0.97 inside, 1.07 outside); one at 0.9 fails, because 0.95 is still inside.
  constexpr float kOnFace = 0.03f, kProbe = 0.05f;
  for (MeshRenderer* r : pieces) {
    if (!r->mesh) continue;
    const Transform& t = r->transform();
    Bounds b = r->mesh->bounds();
    auto inside = [&](Vector3 w, float grow) {
      // The point is brought into the mesh's own space, so a turned piece is tested against its
      // own box and not a larger world-aligned one. `grow` is therefore in local units and scales
      // with the piece.
      Vector3 l = t.InverseTransformPoint(w);
      Vector3 lo = b.min(), hi = b.max();
      return l.x >= lo.x - grow && l.x <= hi.x + grow && l.y >= lo.y - grow && l.y <= hi.y + grow &&
             l.z >= lo.z - grow && l.z <= hi.z + grow;
    };
    if (inside(p, kOnFace) && inside(p - up * kProbe, 0) && !inside(p + up * kProbe, 0)) return true;
  }
  return false;
}

// Checks the regions of a live copy; the copy is needed because marks are laid out in world space.
void CheckRegions(GameObject* live, const std::string& file, std::vector<ContentProblem>& out,
                  std::set<MarkType>& types) {
  auto problem = [&](const std::string& m) { out.push_back({file, m}); };
  // Model, marksManager and graphicsComponentsHolder are used without a test here; CheckLevel must
  // have confirmed them on the template before making the copy.
  Model* m = live->GetComponent<Model>();
  std::vector<MarkRegion*> regions = m->marksManager->gameObject()->GetComponentsInChildren<MarkRegion>();
  if (regions.empty()) problem("model has no mark region");
  std::vector<MeshRenderer*> pieces =
      m->graphicsComponentsHolder->gameObject()->GetComponentsInChildren<MeshRenderer>();
  std::set<const ModelPart*> needed;
  for (MarkRegion* region : regions) {
    const std::string where = "region " + region->gameObject()->name() + ": ";
    // Faults are collected without leaving the loop body, so one pass reports all of a region's
    // bad settings. The flag then keeps such a region from being laid out.
    bool usable = true;
    if (region->RegionType != MarkType::NailLevel && region->RegionType != MarkType::NailScrew) {
      problem(where + "type " + TypeName(region->RegionType) + " is neither NailLevel nor NailScrew");
      usable = false;
    } else {
      // Added even if the region turns out unusable for another reason, so its obstacle and tool
      // templates are still checked.
      types.insert(region->RegionType);
    }
    if (region->MarksNumber < 1) {
      problem(where + "has no marks");
      usable = false;
    }
    if (region->precision < 1) {
      problem(where + "has fewer than one curve sample");
      usable = false;
    } else if (region->MarksNumber > region->precision) {
      problem(where + std::to_string(region->MarksNumber) + " marks but only " +
              std::to_string(region->precision) + " curve samples");
      usable = false;
    }
    // A region inside a part would hand out marks where the part is while it flies in.
    for (const Transform* t = &region->transform(); t; t = t->parent()) {
      if (t->gameObject()->GetComponent<ModelPart>()) {
        problem(where + "lies inside the part " + t->gameObject()->name());
        break;
      }
    }
    if (region->neededPart) {
      // The set holds parts of the live copy, because the loop after the regions compares them by
      // pointer with the parts found under `live`.
      if (IsInside(&region->neededPart->transform(), live))
        needed.insert(region->neededPart.get());
      else
        problem(where + "needs a part outside the model");
    }
    if (!usable) continue;
    region->CalculatePoints();
    // The layout must yield exactly the requested count before the marks are posed; otherwise the
    // loop below would check an incomplete region.
    if (region->points.size() != static_cast<size_t>(region->MarksNumber)) {
      problem(where + "lays out " + std::to_string(region->points.size()) + " of its " +
              std::to_string(region->MarksNumber) + " marks");
      continue;
    }
    for (int i = 0; i < static_cast<int>(region->points.size()); ++i) {
      // Indices must go up in order: the last mark of a region with several takes the facing that
      // the mark before it left in MarkRegion::lastRotation, and that facing decides the up
      // direction tested next.
      MarkDetails mark = region->GetTargetPosition(i);
      if (!LiesOnSurface(pieces, mark.Position, mark.Rotation * Vector3::up())) {
        std::ostringstream s;
        s << where << "mark " << i << " at " << mark.Position.x << ", " << mark.Position.y << ", "
          << mark.Position.z << " is not on a face of the model";
        problem(s.str());
      }
    }
  }
  // A part that no region asks for is hidden at the level start and never comes back.
  for (ModelPart* part : live->GetComponentsInChildren<ModelPart>())
    if (!needed.count(part)) problem("part " + part->gameObject()->name() + " is never put in place");
  // Templates for every mark type used, of the class that type needs.
  for (MarkType type : types) {
    // The enum's numeric value is the slot in obstacleTemplates. A list too short for the slot and
    // an empty slot both end as a null template and get the same message.
    size_t index = static_cast<size_t>(type);
    Obstacle* tmpl = index < m->obstacleTemplates.size() ? m->obstacleTemplates[index].get() : nullptr;
    if (!tmpl) {
      problem(std::string("no obstacle template for ") + TypeName(type));
      continue;
    }
    bool screw = dynamic_cast<NailScrew*>(tmpl) != nullptr;
    // Both types need something that casts to NailLevel, and the NailScrew cast must succeed
    // exactly when the type is NailScrew. A screw template in the NailLevel slot is thus refused,
    // as is a plain one in the NailScrew slot.
    if (!dynamic_cast<NailLevel*>(tmpl) || screw != (type == MarkType::NailScrew))
      problem(std::string("the obstacle template for ") + TypeName(type) + " is of the wrong kind");
  }
}

// The array member `member` of the first component of type `type` in a scene file's objects.
const Json* FindAuthoredList(const Json& scene, const char* type, const char* member) {
  // An explicit stack replaces recursion. The newest entry is popped first, so later siblings are
  // searched before earlier ones, which matters if several objects carry the component. The result
  // points into `scene` and is valid only while that document lives unchanged.
  std::vector<const Json*> pending;
  if (scene.contains("objects") && scene["objects"].is_array())
    for (const Json& o : scene["objects"]) pending.push_back(&o);
  while (!pending.empty()) {
    const Json& o = *pending.back();
    pending.pop_back();
    if (!o.is_object()) continue;
    if (o.contains("components") && o["components"].is_array())
      for (const Json& c : o["components"])
        if (c.is_object() && c.value("type", "") == type && c.contains(member) && c[member].is_array())
          return &c[member];
    if (o.contains("children") && o["children"].is_array())
      for (const Json& ch : o["children"]) pending.push_back(&ch);
  }
  return nullptr;
}

// The .json files of one content folder, sorted; a folder that can't be listed is a problem.
std::vector<std::string> JsonFiles(const std::string& folder, std::vector<ContentProblem>& out) {
  std::vector<std::string> files;
  std::error_code ec;
  // The error_code form reports a missing or unreadable folder through `ec` instead of throwing,
  // so it can be listed as a problem.
  std::filesystem::directory_iterator it(Content::PathOf(folder), ec);
  if (ec) {
    out.push_back({folder, "cannot be listed: " + ec.message()});
    return files;
  }
  for (const auto& e : it)
    if (e.path().extension() == ".json") files.push_back(folder + "/" + e.path().filename().string());
  // Directory order is unspecified; sorting keeps the order of the reported problems the same from
  // run to run.
  std::sort(files.begin(), files.end());
  return files;
}

std::vector<std::string> LevelFiles(std::vector<ContentProblem>& out) {
  std::vector<std::string> files = JsonFiles("levels", out);
  // A folder that can't be listed also comes back empty, so it produces two entries: the listing
  // error and this one.
  if (files.empty()) out.push_back({"levels", "holds no level"});
  return files;
}

// Every animator under `root` plays a controller that loads: a broken one leaves its object
// inert, and a tool that never comes back up ends no level.
void CheckAnimators(const GameObject& root, const std::string& file, std::vector<ContentProblem>& out) {
  for (Animator* a : const_cast<GameObject&>(root).GetComponentsInChildren<Animator>(true)) {
    // An animator that names no controller is accepted; only a named one has to load.
    if (a->controller().empty()) continue;
    if (!AnimatorController::Load(a->controller()))
      out.push_back({file, "the animator of " + a->gameObject()->name() + " plays " + a->controller() +
                               ", which does not load"});
  }
}

}  // namespace

bool CheckLevel(const GameObject& levelTemplate, const std::string& file, std::vector<ContentProblem>& out,
                std::set<MarkType>* usedTypes) {
  // The list may already hold problems of other files, so success means that it did not grow, not
  // that it is empty.
  const size_t before = out.size();
  auto problem = [&](const std::string& m) { out.push_back({file, m}); };
  const GameObject* root = &levelTemplate;
  auto* model = root->GetComponent<Model>();
  auto* cost = root->GetComponent<ModelLevelCost>();
  if (!model) problem("the root has no Model");
  if (!cost) problem("the root has no ModelLevelCost");
  // Everything below dereferences both components, so a template lacking either one stops here.
  if (!model || !cost) return false;
  if (model->Group == ModelGroup::Coming_Soon) problem("model group Coming_Soon is not a playable group");
  if (cost->Cost < 0) problem("negative cost " + std::to_string(cost->Cost));

  // Every reference the level flow follows is set and stays inside the model.
  struct RefCheck {
    const char* name;
    const Transform* t;
  };
  const RefCheck refs[] = {
      {"marksManager", model->marksManager ? &model->marksManager->transform() : nullptr},
      {"obstaclesHolder", model->obstaclesHolder.get()},
      {"presentationPivot", model->presentationPivot.get()},
      {"graphicsComponentsHolder", model->graphicsComponentsHolder.get()},
  };
  for (const RefCheck& r : refs)
    if (!r.t || !IsInside(r.t, root)) problem(std::string(r.name) + " is unset or outside the model");
  if (!model->modelAnimator || model->modelAnimator->gameObject() != root) {
    problem("modelAnimator is unset or not on the model's root");
  } else {
    auto ctrl = AnimatorController::Load(model->modelAnimator->controller());
    // A negative index from FindParameter means the controller has no parameter of that name.
    if (!ctrl || ctrl->FindParameter("Present") < 0)
      problem("the model's animator controller has no Present parameter");
  }
  if (!model->galleryPivot) problem("galleryPivot is unset");
  // modelVisuals is optional but must lie inside the model when set. galleryPivot is the reverse:
  // it must be set, and its place is not checked.
  if (model->modelVisuals && !IsInside(&model->modelVisuals->transform(), root))
    problem("modelVisuals is outside the model");
  // Any fault so far ends the check before a copy is made, because CheckRegions follows these
  // references. Such a level adds nothing to `usedTypes`.
  if (out.size() != before || !model->marksManager || !model->graphicsComponentsHolder) return false;

  CheckAnimators(*root, file, out);
  GameObject* live = Instantiate(root);
  if (!live) {
    problem("cannot be instantiated");
    return false;
  }
  std::set<MarkType> types;
  CheckRegions(live, file, out, types);
  // The copy exists only for the region checks; `types` holds plain enum values, so it can still
  // be used after the copy is destroyed.
  Destroy(live);
  if (usedTypes) usedTypes->insert(types.begin(), types.end());
  return out.size() == before;
}

bool CheckToolTemplates(const std::string& sceneFile, const std::set<MarkType>& used,
                        std::vector<ContentProblem>& out) {
  const size_t before = out.size();
  Json scene;
  std::string error;
  if (!Content::ReadJson(sceneFile, scene, error)) {
    out.push_back({sceneFile, error});
    return false;
  }
  // The Arena's "tools" list, as authored: the scene itself is not built to check it.
  const Json* tools = FindAuthoredList(scene, "Arena", "tools");
  if (!tools) {
    out.push_back({sceneFile, "no Arena with a tools list"});
    return false;
  }
  for (MarkType type : used) {
    size_t index = static_cast<size_t>(type);
    // The tools list is indexed by the enum's value, like the obstacle templates. A short list, a
    // non-object entry and a missing or non-string prefab all count as no template.
    const Json* entry = index < tools->size() ? &(*tools)[index] : nullptr;
    if (!entry || !entry->is_object() || !entry->contains("prefab") || !(*entry)["prefab"].is_string()) {
      out.push_back({sceneFile, std::string("no tool template for ") + TypeName(type)});
      continue;
    }
    std::string path = (*entry)["prefab"].get<std::string>();
    LoadResult r = Assets::LoadPrefab(path);
    if (!r) {
      out.push_back({sceneFile, r.error});
      continue;
    }
    CheckAnimators(*r.root, path, out);
    const Tool* tool = r.root->GetComponent<Tool>();
    // The type is read from the loaded prefab's own Tool, so an entry in the wrong slot is caught
    // even though it loads.
    if (!tool || tool->ToolType != type)
      out.push_back({sceneFile, "the tool template for " + std::string(TypeName(type)) + " (" + path +
                                    ") is not a tool of that type"});
  }
  return out.size() == before;
}

bool CheckFirstLevelIsFree(const std::string& sceneFile, std::vector<ContentProblem>& out) {
  Json scene;
  std::string error;
  if (!Content::ReadJson(sceneFile, scene, error)) {
    out.push_back({sceneFile, error});
    return false;
  }
  const Json* levels = FindAuthoredList(scene, "GameManager", "levels");
  if (!levels || levels->empty()) {
    out.push_back({sceneFile, "no GameManager with a levels list"});
    return false;
  }
  // Every level of the list must load, or the game meets a hole when it gets there.
  for (size_t i = 1; i < levels->size(); ++i) {
    // The loop starts at 1 because entry 0 is loaded separately below, where its price is needed
    // as well.
    const Json& entry = (*levels)[i];
    if (!entry.is_object() || !entry.contains("prefab") || !entry["prefab"].is_string()) {
      out.push_back({sceneFile, "level " + std::to_string(i) + " of the GameManager's list is not a level file"});
      continue;
    }
    LoadResult level = Assets::LoadPrefab(entry["prefab"].get<std::string>());
    if (!level) out.push_back({sceneFile, "level " + std::to_string(i) + ": " + level.error});
  }
  const Json& first = levels->front();
  if (!first.is_object() || !first.contains("prefab") || !first["prefab"].is_string()) {
    out.push_back({sceneFile, "the first level is not a level file"});
    return false;
  }
  const std::string path = first["prefab"].get<std::string>();
  LoadResult r = Assets::LoadPrefab(path);
  if (!r) {
    out.push_back({sceneFile, r.error});
    return false;
  }
  // A player with no money and no level of their own is sent to level 0: it must be free.
  const auto* cost = r.root->GetComponent<ModelLevelCost>();
  // A root without ModelLevelCost passes here; CheckLevel is what reports a missing cost
  // component.
  if (cost && cost->Cost != 0) {
    out.push_back({sceneFile, "the first level (" + path + ") costs " + std::to_string(cost->Cost) +
                                  "; it must cost 0 so a player without money can always play"});
    return false;
  }
  return true;
}

bool CheckContent(const std::string& contentRoot, std::vector<ContentProblem>& out) {
  const size_t before = out.size();
  // The root is set before anything is read, since the file names below are relative to it. It
  // stays set after the check returns.
  Content::SetRoot(contentRoot);
  std::string error;
  if (!Materials::LoadFile("materials.json", error)) out.push_back({"materials.json", error});
  std::set<MarkType> used;
  for (const std::string& file : LevelFiles(out)) {
    LoadResult r = Assets::LoadPrefab(file);
    if (!r) {
      out.push_back({file, r.error});
      continue;
    }
    // The result can be ignored because each fault is already in `out`, which decides the final
    // answer. `used` grows across all levels and must be complete before CheckToolTemplates runs.
    CheckLevel(*r.root, file, out, &used);
  }
  // Every state machine, used or not yet: the reader's bounds (clip lengths, state speeds) hold.
  for (const std::string& file : JsonFiles("animators", out)) {
    Json doc;
    std::string problem;
    // Reading and parsing share one error string; the short-circuit leaves in it the message of
    // whichever step failed.
    if (!Content::ReadJson(file, doc, problem) || !AnimatorController::FromJson(doc, file, problem))
      out.push_back({file, problem});
  }
  CheckToolTemplates("scenes/game.json", used, out);
  CheckFirstLevelIsFree("scenes/game.json", out);
  return out.size() == before;
}

}  // namespace ng
