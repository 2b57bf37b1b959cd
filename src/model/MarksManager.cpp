/*
 * Gathers the regions below the model into a play list and steps a region index and a mark index
 * through it. Reset has to come first: it fills the list and lays out the points the other methods
 * read. Both ways of getting a mark go through CurrentRegion, which covers an empty list and a
 * destroyed region alike.
 */
#include "model/MarksManager.h"

#include "ads/AdsManager.h"
#include "core/GameObject.h"
#include "model/BezierSpline.h"
#include "model/ModelPart.h"

namespace ng {

int32_t MarksManager::Reset() {
  CurrentMarkIndex = 0;
  CurrentRegionIndex = 0;
  PiecesFinished = 0;

  std::vector<MarkRegion*> found;
  gameObject()->GetComponentsInChildren<MarkRegion>(found);
  regions.assign(found.begin(), found.end());

  int32_t total = 0;
  for (size_t i = 0; i < regions.size(); ++i) {
    MarkRegion& region = *regions[i];
    region.CalculatePoints();
    if (i > 0) {
      MarkRegion& previous = *regions[i - 1];
      // A running sum: regions of 3, 4 and 2 marks start at 0, 3 and 7 when the first starts at 0.
      region.RegionStartIndex = previous.RegionStartIndex + previous.MarksNumber;
      previous.NextRegion = &region;
    }
    total += static_cast<int32_t>(region.points.size());
  }
  return total;
}

MarkRegion* MarksManager::CurrentRegion() const {
  if (CurrentRegionIndex < 0 || CurrentRegionIndex >= static_cast<int32_t>(regions.size())) return nullptr;
  return regions[static_cast<size_t>(CurrentRegionIndex)].get();
}

MarkDetails MarksManager::ComputeCurrentMark() {
  MarkRegion* region = CurrentRegion();
  return region ? region->GetTargetPosition(CurrentMarkIndex) : MarkDetails{};
}

MarkDetails MarksManager::PrepareTargetMark(bool increment, float& neededDelay, bool& finished) {
  finished = false;
  neededDelay = 0;
  MarkRegion* region = CurrentRegion();
  if (!region) {
    // No region (none authored, or it was destroyed): there is no mark to go to.
    finished = increment;
    return MarkDetails{};
  }

  if (increment) {
    if (CurrentMarkIndex + 1 < region->MarksNumber) {
      ++CurrentMarkIndex;
    } else if (CurrentRegionIndex + 1 < static_cast<int32_t>(regions.size())) {
      CurrentMarkIndex = 0;
      ++CurrentRegionIndex;
      ++PiecesFinished;
      if (AdsManager* ads = AdsManager::Instance()) ads->OnPieceFinished();
      // The indices have moved, so the pointer is fetched again; a destroyed next region gives a
      // default mark with finished still false.
      region = CurrentRegion();
      if (!region) return MarkDetails{};
    } else {
      // The indices and PiecesFinished stay put, so the last region is not counted and its final
      // mark is returned again.
      finished = true;
    }
  }

  if (CurrentMarkIndex == 0 && region->neededPart) {
    region->neededPart->AnimatePutInPlace();
    neededDelay = kPartFlyInDelay;
  }
  return ComputeCurrentMark();
}

void RegisterMarksTypes() {
  BezierSpline::StaticType();
  MarkRegion::StaticType();
  MarksManager::StaticType();
}

}  // namespace ng
