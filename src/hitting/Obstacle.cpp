/*
 * Base behaviour: stores the count, never breaks, and judges every finished obstacle Broken.
 */
#include "hitting/Obstacle.h"

namespace ng {

void Obstacle::Reset(int hits) {
  remainingHits = hits;
  judged = false;
}

bool Obstacle::Hit() { return true; }

void Obstacle::FinishedHit(NailFeedback& feedback) {
  judged = true;
  feedback = NailFeedback::Broken;
}

}  // namespace ng
