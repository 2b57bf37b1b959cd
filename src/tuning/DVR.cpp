#include "tuning/DVR.h"

#include "core/ProcessState.h"

namespace ng {
namespace {

// Members are constructed in declaration order, which is the registration order.
// Each number has a range that keeps the game playable, wide enough for anything a publisher
// would really send; a value outside it is refused (DynamicVariable.h).
struct Variables {
  // Nail height unit in scene units: a nail stands at most this far out of the wood.
  DynamicVariable<double> NAILS_MAX_HEIGHT{"F_NAILS_MAX_HEIGHT", 3.0, 0.1, 50.0};
  // Level starts between interstitials (0: at every start).
  DynamicVariable<int64_t> AD_FREQUENCY_LEVELS{"I_AD_FREQUENCY_LEVELS", 2, 0, 10000};
  DynamicVariable<bool> AD_RESET_FREQUENCY_AFTER_REWARDED{"B_AD_RESET_FREQUENCY_AFTER_REWARDED", true};
  // Hits per mark (a mark draws 1 to this minus one). Together with the slowest tool speed
  // below, the worst corner must leave a level of ~35 marks well inside the bot's ten minutes
  // (a strike lasts 1 / speed seconds, and a tool starts 0.4 below its speed): at 15 hits and
  // speed 2 the longest level (22 marks) takes about 100 s, and 35 marks of 14 hits each stay
  // under 600 s even by the generous bound of tests/tuning/TuningRangeTest.cpp.
  DynamicVariable<int64_t> NAILS_MAX_HITS_NEEDED{"I_NAILS_MAX_HITS_NEEDED", 10, 1, 15};
  // Seconds (read by nothing, bounded like the other interval).
  DynamicVariable<double> FIRST_AD_SECONDS{"F_FIRST_AD_SECONDS", 25.0, 0.0, 86400.0};
  // The rewarded multiplier of the winnings.
  DynamicVariable<int64_t> REWARDED_LEVEL_END_MULTIPLIER{"I_REWARDED_LEVEL_END_MULTIPLIER", 2, 1, 100};
  // Levels (read by nothing).
  DynamicVariable<int64_t> FIRST_AD_LEVELS{"I_FIRST_AD_LEVELS", 1, 0, 10000};
  // Seconds between interstitials, up to a day.
  DynamicVariable<double> AD_FREQUENCY_SECONDS{"F_AD_FREQUENCY_SECONDS", 35.0, 0.0, 86400.0};
  // Strikes a second of the tools: from 2 (under half the default; see the hits above) to 100.
  DynamicVariable<double> HAMMER_SPEED{"F_HAMMER_SPEED", 4.6, 2.0, 100.0};
};

// Never freed at exit (the variables live for the whole process); a process-state reset
// drops them so the next set-up starts from the defaults again.
Variables* g_variables = nullptr;

ResetHook g_resetVariables([] {
  delete g_variables;
  g_variables = nullptr;
});

Variables& Vars() {
  DVR::Setup();
  return *g_variables;
}

}  // namespace

void DVR::Setup() {
  if (!g_variables) g_variables = new Variables();
}

bool DVR::IsSetUp() { return g_variables != nullptr; }

DynamicVariable<double>& DVR::NAILS_MAX_HEIGHT() { return Vars().NAILS_MAX_HEIGHT; }
DynamicVariable<int64_t>& DVR::AD_FREQUENCY_LEVELS() { return Vars().AD_FREQUENCY_LEVELS; }
DynamicVariable<bool>& DVR::AD_RESET_FREQUENCY_AFTER_REWARDED() { return Vars().AD_RESET_FREQUENCY_AFTER_REWARDED; }
DynamicVariable<int64_t>& DVR::NAILS_MAX_HITS_NEEDED() { return Vars().NAILS_MAX_HITS_NEEDED; }
DynamicVariable<double>& DVR::FIRST_AD_SECONDS() { return Vars().FIRST_AD_SECONDS; }
DynamicVariable<int64_t>& DVR::REWARDED_LEVEL_END_MULTIPLIER() { return Vars().REWARDED_LEVEL_END_MULTIPLIER; }
DynamicVariable<int64_t>& DVR::FIRST_AD_LEVELS() { return Vars().FIRST_AD_LEVELS; }
DynamicVariable<double>& DVR::AD_FREQUENCY_SECONDS() { return Vars().AD_FREQUENCY_SECONDS; }
DynamicVariable<double>& DVR::HAMMER_SPEED() { return Vars().HAMMER_SPEED; }

}  // namespace ng
