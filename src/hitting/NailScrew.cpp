#include "hitting/NailScrew.h"

#include "core/Transform.h"
#include "flow/Arena.h"
#include "hitting/Tool.h"
#include "screens/GameSounds.h"

namespace ng {

void NailScrew::Describe(TypeBuilder<NailScrew>& t) {
  t.Field("waintsFirstHit", &NailScrew::waintsFirstHit)
      .Field("translateOffset", &NailScrew::translateOffset)
      .Field("oldY", &NailScrew::oldY);
}

void NailScrew::SetY() { NailLevel::SetY(); }

void NailScrew::Reset(int hits) {
  NailLevel::Reset(hits);
  waintsFirstHit = true;
}

bool NailScrew::Hit() {
  if (judged) return true;  // a judged screw stays idle: it never carries the next tool
  // The step starts from the previous step's target, not from where the pivot is now.
  oldY = y;
  translateOffset = 0;
  waintsFirstHit = false;
  GameSounds::Play(GameSound::ScrewTurn);
  return DoHit(false);
}

void NailScrew::FinishedHit(NailFeedback& feedback) {
  NailLevel::FinishedHit(feedback);
  // Idle again after every verdict, so a judged screw never carries the next tool.
  waintsFirstHit = true;
}

void NailScrew::Update() {
  NailLevel::Update();
  if (waintsFirstHit || nailBroke) return;
  Transform* p = pivot.get();
  if (!p) return;
  translateOffset += 0.2f;
  float h = Mathf::Lerp(oldY, y, translateOffset);
  p->SetLocalPosition({0, h, 0});
  Arena* arena = Arena::Instance();
  Tool* tool = arena ? arena->CurrentTool.get() : nullptr;
  if (!tool) return;
  if (Transform* turning = tool->toolPivot.get()) {
    Vector3 e = p->localEulerAngles();
    p->SetLocalEulerAngles({e.x, turning->localEulerAngles().y + 90.0f, e.z});
  }
  tool->UpdateHeightNow(h);
}

}  // namespace ng
