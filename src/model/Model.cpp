#include "model/Model.h"

#include "core/Animator.h"
#include "core/GameObject.h"
#include "core/Log.h"
#include "core/Prefab.h"
#include "core/Rendering.h"
#include "core/Transform.h"
#include "core/UIRect.h"
#include "flow/Arena.h"
#include "hitting/Obstacle.h"
#include "hitting/Tool.h"
#include "model/MarksManager.h"
#include "model/ModelPart.h"
#include "model/ModelVisuals.h"
#include "model/ParticleFallSimulation.h"

namespace ng {

void Model::Describe(TypeBuilder<Model>& t) {
  t.Field("Group", &Model::Group)
      .Field("marksManager", &Model::marksManager)
      .Field("holder", &Model::holder)
      .Field("obstaclesHolder", &Model::obstaclesHolder)
      .Field("presentationPivot", &Model::presentationPivot)
      .Field("modelAnimator", &Model::modelAnimator)
      .Field("modelVisuals", &Model::modelVisuals)
      .Field("galleryPivot", &Model::galleryPivot)
      .Field("graphicsComponentsHolder", &Model::graphicsComponentsHolder)
      .Field("obstacleTemplates", &Model::obstacleTemplates)
      .Op("Reset", &Model::Reset)
      .Op("AddObstacle", &Model::AddObstacle)
      .Op("PresentFinished", &Model::PresentFinished)
      .Op("RemoveNails", &Model::RemoveNails)
      .Op("LetComponentsFall", &Model::LetComponentsFall);
}

void Model::Reset() {
  if (MarksManager* marks = marksManager.get()) {
    TotalNails = marks->Reset();
    CurrentMark = marks->ComputeCurrentMark();
  }
  if (Transform* h = obstaclesHolder.get()) DestroyChildren(*h);
  CurrentObstacleIndex = 0;
  NailsProgressPerfect = 0;
  NailsProgressGood = 0;
  NailsProgressBad = 0;
  // CurrentObstacle is left alone: it now reads as absent, which is all the arena asks.
  // AnimateReset only moves its part, so the list stays valid while it is walked.
  std::vector<ModelPart*> found;
  gameObject()->GetComponentsInChildren(found);
  for (ModelPart* p : found) p->AnimateReset();
}

float Model::PrepareTargetPosition(bool increment, bool& finished) {
  float neededDelay = 0;
  finished = false;
  if (MarksManager* marks = marksManager.get())
    CurrentMark = marks->PrepareTargetMark(increment, neededDelay, finished);
  return neededDelay;
}

void Model::AddObstacle() {
  int index = static_cast<int>(CurrentMark.Type);
  if (index < 0 || index >= static_cast<int>(obstacleTemplates.size()) ||
      !obstacleTemplates[static_cast<size_t>(index)]) {
    Log::Error("Model " + name() + ": no obstacle template for mark type " + std::to_string(index));
    return;
  }
  Obstacle* clone = Instantiate(obstacleTemplates[static_cast<size_t>(index)].get(), obstaclesHolder.get(),
                                CurrentMark.Position, CurrentMark.Rotation);
  if (!clone) return;
  CurrentObstacle = clone;
  clone->Reset(CurrentMark.Hits);
  ++CurrentObstacleIndex;
}

bool Model::OnCurrentObstacleHit() {
  Obstacle* o = CurrentObstacle.get();
  if (o && o->Judged()) return true;  // judged: neither it nor the tool moves
  bool r = o ? o->Hit() : false;
  if (Arena* arena = Arena::Instance())
    if (Tool* tool = arena->CurrentTool.get()) tool->UpdateHeightAnimated(false);
  return r;
}

void Model::LogNail(NailFeedback feedback) {
  switch (feedback) {
    case NailFeedback::Broken:
    case NailFeedback::NotEnough: ++NailsProgressBad; break;
    case NailFeedback::Good: ++NailsProgressGood; break;
    case NailFeedback::Perfect: ++NailsProgressPerfect; break;
    default: break;  // a value outside the enumeration counts nowhere
  }
}

void Model::PresentFinished() {
  if (Animator* a = modelAnimator.get()) a->SetTrigger("Present");
  if (ModelVisuals* v = modelVisuals.get()) v->OnPresentFinished();
}

void Model::RemoveNails() {
  if (Transform* h = obstaclesHolder.get()) DestroyChildren(*h);
}

void Model::LetComponentsFall() {
  Arena* arena = Arena::Instance();
  ParticleSystem* system = arena ? arena->fallSimulatorParticleSystem.get() : nullptr;
  Transform* root = graphicsComponentsHolder.get();
  if (!system || !root) return;  // nothing to fall along, or nothing to drop
  std::vector<MeshRenderer*> pieces;
  root->gameObject()->GetComponentsInChildren(pieces);
  // The pieces follow their particles only: the presentation turn stops where it is (it turns
  // the pieces' parent), and the fall starts from an empty system, never from particles a
  // failure before this one left falling.
  if (Animator* a = modelAnimator.get()) a->SetEnabled(false);
  system->Clear();
  system->Play();
  Vector3 p = system->transform().position();
  for (size_t i = 0; i < pieces.size(); ++i) {
    auto* follower = pieces[i]->gameObject()->AddComponent<ParticleFallSimulatedObject>();
    follower->Init(static_cast<int>(i), p);
  }
}

}  // namespace ng
