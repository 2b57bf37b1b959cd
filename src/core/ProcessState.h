// ProcessState: one call puts every piece of class-wide state back to how a fresh process
// starts (the test harness calls it before every test).
//
// Class-wide state registers its own reset next to where it is defined:
//   static ResetHook resetFlag([] { GameManager::RemoteConfigFlag = false; });
#pragma once
#include <functional>

namespace ng {

void ResetProcessState();

class ResetHook {
 public:
  explicit ResetHook(std::function<void()> fn);
};

}  // namespace ng
