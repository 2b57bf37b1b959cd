// The HUD's money counter while a sale's coins fly in, on the real game scene played by the bot:
// it keeps the old total until the first coin lands, rises and bumps at every landing, and reads
// the new balance on the frame the last one lands, the frame the sale adds the money; the stored
// money moves by the sale alone.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "autoplay/AutoPlayer.h"
#include "core/Pool.h"
#include "core/Random.h"
#include "core/Transform.h"
#include "core/UIWidgets.h"
#include "flow/GameManager.h"
#include "platform/HeadlessRuntime.h"
#include "screens/PoolsHelper.h"
#include "screens/ScreenGame.h"
#include "support/GameScene.h"

using namespace ng;

TEST(CoinCount, TheCounterRisesWithEachLandingCoinAndReadsTheNewBalanceWithTheLast) {
  constexpr uint64_t kSeed = 5;
  Random::InitState(kSeed);
  HeadlessRuntime rt;
  std::string error;
  ASSERT_TRUE(testing_support::LoadGameScene(rt, error)) << error;
  AutoPlayer bot(rt.scene(), kSeed);
  rt.Step();
  ScreenGame* hud = ScreenGame::Instance();
  GameManager* gm = GameManager::Instance();
  ASSERT_TRUE(hud && gm && hud->moneyLabel && hud->coinBump);
  ObjectPool* pool = PoolsHelperBase::Instance()->coins.get();
  ASSERT_NE(pool, nullptr);
  Text* label = hud->moneyLabel.get();
  Transform* box = hud->coinBump.get();
  const Vector3 rest = box->localScale();
  auto shown = [&] { return std::stof(label->text); };

  // Up to the first sale's take-off.
  bool started = false;
  for (int i = 0; i < 60 * 300 && !started && !bot.Failed(); ++i) {
    rt.Step();
    bot.AfterFrame();
    started = pool->activeCount() > 0;  // the coins took off this frame
  }
  ASSERT_TRUE(started) << "no sale within five minutes of play";
  const float before = gm->State().Money;
  int inAir = pool->activeCount();
  ASSERT_GT(inAir, 1);
  EXPECT_FLOAT_EQ(shown(), before) << "nothing counted before a coin lands";

  float last = before;
  int landings = 0, frames = 0;
  std::vector<float> counted;  // what the counter read at each landing but the last
  while (inAir > 0 && frames++ < 60 * 5) {
    rt.Step();
    bot.AfterFrame();
    const int now = pool->activeCount();
    const bool landed = now < inAir;
    inAir = now;
    if (inAir > 0) {
      EXPECT_FLOAT_EQ(gm->State().Money, before) << "the money moves only by the sale, frame " << frames;
    }
    if (!landed) {
      EXPECT_FLOAT_EQ(shown(), last) << "no landing, no change, frame " << frames;
      continue;
    }
    ++landings;
    EXPECT_GT(shown(), last) << "each landing raises the counter, frame " << frames;
    EXPECT_GT(box->localScale().x, rest.x) << "and bumps it, frame " << frames;
    if (inAir > 0) counted.push_back(shown());
    last = shown();
  }
  ASSERT_EQ(inAir, 0) << "the coins never all landed";
  EXPECT_GT(landings, 1);
  const float after = gm->State().Money;
  EXPECT_GT(after, before) << "the sale added the earnings on the last coin's frame";
  EXPECT_FLOAT_EQ(shown(), after) << "the new balance shows as the last coin lands";
  EXPECT_FALSE(hud->CoinCountRunning());
  for (float v : counted) EXPECT_LT(v, after) << "the full total shows only with the last coin";

  // The bump settles and the counter stays on the balance (the last hops add nothing).
  for (int i = 0; i < 30; ++i) {
    rt.Step();
    EXPECT_FLOAT_EQ(shown(), gm->State().Money);
  }
  EXPECT_EQ(box->localScale(), rest);
}
