#include "hitting/Obstacle.h"

namespace ng {

void Obstacle::Reset(int hits) { remainingHits = hits; }

bool Obstacle::Hit() { return true; }

void Obstacle::FinishedHit(NailFeedback& feedback) { feedback = NailFeedback::Broken; }

}  // namespace ng
