// DVR: the game's tunable variables, one per tuning value, created together with their names
// and defaults. Readers call the field every time they need the value (nothing is cached, so
// a server update applies from the next read) and convert it themselves:
//   float speed = SaturateToFloat(DVR::HAMMER_SPEED(), 4.6f);
//   int hits = LowBits32(DVR::NAILS_MAX_HITS_NEEDED());
// Each number has a playable range (DVR.cpp, beside the variable); values outside it are refused.
// Setup() creates all nine in this order and registers them; the launch sequence calls it
// before the restore, and the first read of any field calls it when that has not happened.
// It runs once per process; the variables then live for the whole process.
#pragma once
#include <cstdint>

#include "tuning/DynamicVariable.h"

namespace ng {

class DVR {
 public:
  static DynamicVariable<double>& NAILS_MAX_HEIGHT();                 // "F_NAILS_MAX_HEIGHT" = 3.0
  static DynamicVariable<int64_t>& AD_FREQUENCY_LEVELS();             // "I_AD_FREQUENCY_LEVELS" = 2
  static DynamicVariable<bool>& AD_RESET_FREQUENCY_AFTER_REWARDED();  // "B_AD_RESET_FREQUENCY_AFTER_REWARDED" = true
  static DynamicVariable<int64_t>& NAILS_MAX_HITS_NEEDED();           // "I_NAILS_MAX_HITS_NEEDED" = 10
  static DynamicVariable<double>& FIRST_AD_SECONDS();                 // "F_FIRST_AD_SECONDS" = 25.0
  static DynamicVariable<int64_t>& REWARDED_LEVEL_END_MULTIPLIER();   // "I_REWARDED_LEVEL_END_MULTIPLIER" = 2
  static DynamicVariable<int64_t>& FIRST_AD_LEVELS();                 // "I_FIRST_AD_LEVELS" = 1
  static DynamicVariable<double>& AD_FREQUENCY_SECONDS();             // "F_AD_FREQUENCY_SECONDS" = 35.0
  static DynamicVariable<double>& HAMMER_SPEED();                     // "F_HAMMER_SPEED" = 4.6

  static void Setup();  // creates the nine once per process; later calls do nothing
  static bool IsSetUp();
};

}  // namespace ng
