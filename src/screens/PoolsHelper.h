// PoolsHelper: the singleton that holds the game's object pools; today the reward coins.
// Place PoolsHelper (PoolsHelperBase is the singleton and cannot be placed on its own) and
// point `coins` at an ObjectPool:
//
//   {"type": "PoolsHelper", "coins": {"ref": "CoinPool"}}
//   if (auto* pools = PoolsHelperBase::Instance(); pools && pools->coins) {
//     GameObject* coin = pools->coins->Spawn(&coinsHolder->transform());
//     ...  pools->coins->Return(coin);
//   }
#pragma once
#include "core/Object.h"
#include "core/Pool.h"
#include "core/Singleton.h"

namespace ng {

class PoolsHelperBase : public Singleton<PoolsHelperBase> {
  NG_COMPONENT(PoolsHelperBase, Singleton<PoolsHelperBase>)
 public:
  Ref<ObjectPool> coins;  // pool of coin objects for the reward effects

  static void Describe(TypeBuilder<PoolsHelperBase>& t) { t.Field("coins", &PoolsHelperBase::coins); }

 protected:
  PoolsHelperBase() = default;  // only through PoolsHelper
};

class PoolsHelper final : public PoolsHelperBase {
  NG_COMPONENT(PoolsHelper, PoolsHelperBase)
 public:
  PoolsHelper() = default;
};

}  // namespace ng
