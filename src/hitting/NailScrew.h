// NailScrew: the screw. Judged like a nail, but it sinks smoothly over five frames per hit and
// turns with the screwdriver, which rides on its head.
//
// From its first hit until its verdict (waintsFirstHit false), every frame:
//   translateOffset += 0.2 (per frame, not per second);
//   pivot height = oldY blended towards Y by translateOffset (clamped to 0..1);
//   pivot rotation about its vertical axis = the current tool's toolPivot angle about its
//   vertical axis + 90 degrees;
//   the current tool's local height = the pivot's height.
// A hit landing while the previous step still sinks starts from that step's target height
// (oldY takes the previous Y, not the pivot's height), so the screw may jump slightly.
//
// Prefab JSON: as NailLevel, with {"type": "NailScrew", ...}.
#pragma once
#include "hitting/NailLevel.h"

namespace ng {

class NailScrew : public NailLevel {
  NG_COMPONENT(NailScrew, NailLevel)
 public:
  bool waintsFirstHit = true;  // idle: before the first hit and again after the verdict
  float translateOffset = 0;   // blend factor of the current sinking step, 0..1
  float oldY = 0;              // height before the current hit

  static void Describe(TypeBuilder<NailScrew>& t);

  void Reset(int hits) override;
  bool Hit() override;
  void FinishedHit(NailFeedback& feedback) override;

 protected:
  void Update() override;
  void SetY() override;
};

}  // namespace ng
