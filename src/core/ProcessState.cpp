/*
 * Clears the active scene first, then runs the registered resets and the built-in ones, with the
 * object slots last.
 */
#include "core/ProcessState.h"

#include <vector>

#include "core/Object.h"
#include "core/PrefStore.h"
#include "core/Random.h"
#include "core/Scene.h"
#include "core/Time.h"

namespace ng {
namespace {
// Built on first use, so static ResetHook objects elsewhere can register before main.
std::vector<std::function<void()>>& Hooks() {
  static std::vector<std::function<void()>> h;
  return h;
}
}  // namespace

ResetHook::ResetHook(std::function<void()> fn) { Hooks().push_back(std::move(fn)); }

void ResetProcessState() {
  if (Scene* s = Scene::Active()) s->Clear();
  for (auto& h : Hooks()) h();
  Time::Reset();
  Application::Reset();
  Random::Reset();
  Prefs::Reset();
  detail::ResetObjectSlots();
}

}  // namespace ng
