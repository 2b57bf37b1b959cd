// The rewards folder's component types, touched so prefabs and scenes can name them.
#include "rewards/OffersDisplay.h"
#include "rewards/ParticleScreenCap.h"
#include "rewards/PreviewFit.h"
#include "rewards/ScreenEnd.h"
#include "rewards/StarsDisplay.h"
#include "rewards/WinningsHolder.h"

namespace ng {

void RegisterRewardsTypes() {
  StarReward::StaticType();
  StarsDisplay::StaticType();
  WinningsHolder::StaticType();
  ScreenEnd::StaticType();
  OffersDisplay::StaticType();
  ParticleScreenCap::StaticType();
  PreviewFit::StaticType();
}

}  // namespace ng
