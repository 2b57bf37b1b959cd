#include "tuning/DVR.h"

#include "core/ProcessState.h"

namespace ng {
namespace {

// Members are constructed in declaration order, which is the registration order.
struct Variables {
  DynamicVariable<double> NAILS_MAX_HEIGHT{"F_NAILS_MAX_HEIGHT", 3.0};
  DynamicVariable<int64_t> AD_FREQUENCY_LEVELS{"I_AD_FREQUENCY_LEVELS", 2};
  DynamicVariable<bool> AD_RESET_FREQUENCY_AFTER_REWARDED{"B_AD_RESET_FREQUENCY_AFTER_REWARDED", true};
  DynamicVariable<int64_t> NAILS_MAX_HITS_NEEDED{"I_NAILS_MAX_HITS_NEEDED", 10};
  DynamicVariable<double> FIRST_AD_SECONDS{"F_FIRST_AD_SECONDS", 25.0};
  DynamicVariable<int64_t> REWARDED_LEVEL_END_MULTIPLIER{"I_REWARDED_LEVEL_END_MULTIPLIER", 2};
  DynamicVariable<int64_t> FIRST_AD_LEVELS{"I_FIRST_AD_LEVELS", 1};
  DynamicVariable<double> AD_FREQUENCY_SECONDS{"F_AD_FREQUENCY_SECONDS", 35.0};
  DynamicVariable<double> HAMMER_SPEED{"F_HAMMER_SPEED", 4.6};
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
