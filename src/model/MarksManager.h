// MarksManager: walks a model's marks, region by region, and hands out each mark as a MarkDetails
// (world position, facing, kind, hits). One sits on a model (Model.h); its regions are the
// MarkRegion components of the model's hierarchy (active objects, in hierarchy order).
//
//   int total = marks->Reset();                      // level start: lays out every region
//   MarkDetails first = marks->ComputeCurrentMark();
//   float delay; bool finished;
//   MarkDetails next = marks->PrepareTargetMark(true, delay, finished);
//   if (finished) ...;                               // no mark after the last one
//
// Walking: (CurrentRegionIndex, CurrentMarkIndex) starts at (0, 0) on Reset and moves only
// through PrepareTargetMark with increment true: to the next mark of the region, else to mark 0
// of the next region (the ads policy is told a piece is finished, AdsManager::OnPieceFinished),
// else nowhere and `finished` is set. Whenever the current mark is mark 0 of a region with a
// needed part, that part is asked to fly in (ModelPart::AnimatePutInPlace) and the delay is 0.55 s.
// Every returned mark has freshly drawn hits.
#pragma once
#include <cstdint>
#include <vector>

#include "core/Component.h"
#include "core/GameTypes.h"
#include "model/MarkRegion.h"

namespace ng {

class MarksManager : public Component {
  NG_COMPONENT(MarksManager, Component)
 public:
  // How long a needed part takes to fly into place, so the obstacle waits for it.
  static constexpr float kPartFlyInDelay = 0.55f;

  bool isEditMode = false;               // authored; not read at run time
  std::vector<Ref<MarkRegion>> regions;  // collected by Reset, in order of play
  int32_t CurrentMarkIndex = 0;          // index of the current mark within the current region
  int32_t CurrentRegionIndex = 0;        // index into `regions`
  // Regions finished since Reset, each one reported to the ads policy as it ends (run-time
  // state, not authored).
  int32_t PiecesFinished = 0;

  // Prepares every region and returns the total number of marks (0 without regions).
  int32_t Reset();
  // The current mark, facing computed; a default MarkDetails (type None) when there is no region.
  MarkDetails ComputeCurrentMark();
  // Optionally advances to the next mark, starts the region's part flying in when a region
  // begins, and returns the current mark. Without regions it reports finished at once.
  MarkDetails PrepareTargetMark(bool increment, float& neededDelay, bool& finished);

  static void Describe(TypeBuilder<MarksManager>& t) {
    t.Field("isEditMode", &MarksManager::isEditMode).Field("regions", &MarksManager::regions);
  }

 private:
  MarkRegion* CurrentRegion() const;
};

// Registers the marks components by name (prefab and scene loading).
void RegisterMarksTypes();

}  // namespace ng
