// Model: the object the player completes in one level, its counters, and the price of its template.
//
// A level is a model template in the game manager's level list; the arena clones it under its
// model holder and drives it:
//
//   model->Reset();                                   // marks laid out, parts hidden, counters 0
//   bool finished = false;
//   float delay = model->PrepareTargetPosition(true, finished);  // next mark into CurrentMark
//   model->AddObstacle();                             // nail/screw clone at CurrentMark's pose
//   bool ok = model->OnCurrentObstacleHit();          // one tool impact
//   model->LogNail(NailFeedback::Good);               // counts the verdict
//   model->PresentFinished();  model->RemoveNails();  model->LetComponentsFall();
//
// The model owns the obstacles under obstaclesHolder. CurrentObstacle keeps pointing at the
// last one after it is destroyed; a Ref reads as absent then, which is what the arena tests.
//
// A failed model's fall stops the presentation turn and starts from an empty fall system, so
// its pieces follow only their own particles, never ones an earlier failure left falling.
// ModelLevelCost sits on the template and says what the level costs in the gallery.
#pragma once
#include <cstdint>
#include <vector>

#include "core/Component.h"
#include "core/GameTypes.h"
#include "core/Object.h"
#include "core/Particles.h"

namespace ng {

class MarksManager;
class Obstacle;
class ModelVisuals;
class Animator;
class RectTransform;
class Transform;

class Model : public Component {
  NG_COMPONENT(Model, Component)
 public:
  // ---- authored ----
  ModelGroup Group = ModelGroup::Decorations;    // the gallery category
  Ref<MarksManager> marksManager;                // lays out and hands out the marks
  Ref<Transform> holder;                         // authored only; nothing reads it at run time
  Ref<Transform> obstaclesHolder;                // parent of every spawned obstacle
  Ref<Transform> presentationPivot;              // where the camera goes for the presentation
  Ref<Animator> modelAnimator;                   // has the trigger "Present"
  Ref<ModelVisuals> modelVisuals;                // optional presentation hook
  Ref<RectTransform> galleryPivot;               // how a UI view places this model
  Ref<Transform> graphicsComponentsHolder;       // root of the mesh pieces that fall on a failure
  std::vector<Ref<Obstacle>> obstacleTemplates;  // indexed by MarkType: 0 nail, 1 screw
  // Kept for authored data compatibility; nothing reads it (and it is not loaded from JSON).
  std::vector<Particle> m_Particles;

  // ---- run-time state ----
  Ref<Obstacle> CurrentObstacle;     // the obstacle spawned last (may be destroyed)
  int32_t CurrentObstacleIndex = 0;  // obstacles spawned since Reset
  MarkDetails CurrentMark;           // the mark being worked on (a copy)
  int32_t TotalNails = 0;            // marks of the model, set by Reset
  int32_t NailsProgressPerfect = 0;
  int32_t NailsProgressGood = 0;
  int32_t NailsProgressBad = 0;  // Broken and NotEnough

  static void Describe(TypeBuilder<Model>& t);

  // Lays out the marks, takes the first one, clears obstacles and counters, hides the parts.
  void Reset();
  // Moves to the next mark (or recomputes the current one); returns how long a part flies in
  // before the obstacle should appear (0.55 or 0). `finished`: there was no next mark.
  float PrepareTargetPosition(bool increment, bool& finished);
  // Clones the obstacle template of CurrentMark.Type at the mark's world pose.
  void AddObstacle();
  // One tool hit on CurrentObstacle; the tool then follows the new height. Returns the hit's answer.
  bool OnCurrentObstacleHit();
  // Counts a finished nail.
  void LogNail(NailFeedback feedback);
  // "Present" trigger, then the visuals hook.
  void PresentFinished();
  // Destroys every spawned obstacle.
  void RemoveNails();
  // Hands each mesh piece under graphicsComponentsHolder to a particle of the arena's fall system.
  void LetComponentsFall();
};

class ModelLevelCost : public Component {
  NG_COMPONENT(ModelLevelCost, Component)
 public:
  int32_t Cost = 0;  // the level's price in money

  static void Describe(TypeBuilder<ModelLevelCost>& t) { t.Field("Cost", &ModelLevelCost::Cost); }
};

// Touches every component type of the model folder so scenes and prefabs find them by name.
void RegisterModelTypes();

}  // namespace ng
