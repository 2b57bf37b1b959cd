// The game's tuning registry: its nine variables, their set-up, and launches that update,
// store and restore them.
#include "tuning/DVR.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "core/Log.h"
#include "core/PrefStore.h"
#include "core/ProcessState.h"
#include "platform/SqlitePrefStore.h"
#include "support/AllocCounter.h"
#include "support/TempFolder.h"

namespace ng {
namespace {

// The restore of a launch, in the launch sequence's order of types.
void RestoreLikeALaunch() {
  // Set-up comes first so that the nine variables are in their registries when the restores walk
  // them. The order of types shows in the log: the corrupt-value test expects the integer warning
  // before the double one.
  DVR::Setup();
  DynamicVariable<bool>::RestoreAll();
  DynamicVariable<std::string>::RestoreAll();
  DynamicVariable<int64_t>::RestoreAll();
  DynamicVariable<double>::RestoreAll();
}

// Judges the hit count as its reader sees it, by the low 32 bits, so a value of 4294967306 counts
// as 10.
int GameManagerHits() { return LowBits32(DVR::NAILS_MAX_HITS_NEEDED()); }

// Keeps the registry's own order, so the vectors compared with it check the order of registration
// as well as the names.
template <class T>
std::vector<std::string> Names() {
  std::vector<std::string> names;
  for (auto* v : DynamicVariable<T>::dynamicVariables()) names.push_back(v->name());
  return names;
}

TEST(DVR, SetupRegistersTheNineVariablesInOrderWithTheirDefaults) {
  // The capture opens before the first set-up, so the check for an empty log at the end covers
  // both calls to Setup.
  LogCapture cap;
  EXPECT_FALSE(DVR::IsSetUp());
  DVR::Setup();
  EXPECT_TRUE(DVR::IsSetUp());

  // This order is also the order in which a restore visits the variables, so moving a registration
  // changes the order of any warnings.
  EXPECT_EQ(Names<double>(), (std::vector<std::string>{"F_NAILS_MAX_HEIGHT", "F_FIRST_AD_SECONDS",
                                                       "F_AD_FREQUENCY_SECONDS", "F_HAMMER_SPEED"}));
  EXPECT_EQ(Names<int64_t>(), (std::vector<std::string>{"I_AD_FREQUENCY_LEVELS", "I_NAILS_MAX_HITS_NEEDED",
                                                        "I_REWARDED_LEVEL_END_MULTIPLIER", "I_FIRST_AD_LEVELS"}));
  EXPECT_EQ(Names<bool>(), (std::vector<std::string>{"B_AD_RESET_FREQUENCY_AFTER_REWARDED"}));
  // With no text variables, the string step of RestoreLikeALaunch has nothing to visit.
  EXPECT_TRUE(Names<std::string>().empty());

  struct DoubleRow {
    // Held by reference so that &r.v is the address of the game's own variable; the address of a
    // copy would not equal what Find returns.
    DynamicVariable<double>& v;
    const char* name;
    double def;
  };
  for (const DoubleRow& r : {DoubleRow{DVR::NAILS_MAX_HEIGHT(), "F_NAILS_MAX_HEIGHT", 3.0},
                             DoubleRow{DVR::FIRST_AD_SECONDS(), "F_FIRST_AD_SECONDS", 25.0},
                             DoubleRow{DVR::AD_FREQUENCY_SECONDS(), "F_AD_FREQUENCY_SECONDS", 35.0},
                             DoubleRow{DVR::HAMMER_SPEED(), "F_HAMMER_SPEED", 4.6}}) {
    EXPECT_EQ(r.v.name(), r.name);
    EXPECT_EQ(r.v.value, r.def) << r.name;
    EXPECT_EQ(r.v.defaultValue(), r.def) << r.name;
    EXPECT_EQ(DynamicVariable<double>::Find(r.name), &r.v) << r.name;  // the registry holds the same object
  }
  struct IntRow {
    DynamicVariable<int64_t>& v;
    const char* name;
    int64_t def;
  };
  for (const IntRow& r : {IntRow{DVR::AD_FREQUENCY_LEVELS(), "I_AD_FREQUENCY_LEVELS", 2},
                          IntRow{DVR::NAILS_MAX_HITS_NEEDED(), "I_NAILS_MAX_HITS_NEEDED", 10},
                          IntRow{DVR::REWARDED_LEVEL_END_MULTIPLIER(), "I_REWARDED_LEVEL_END_MULTIPLIER", 2},
                          IntRow{DVR::FIRST_AD_LEVELS(), "I_FIRST_AD_LEVELS", 1}}) {
    EXPECT_EQ(r.v.name(), r.name);
    EXPECT_EQ(r.v.value, r.def) << r.name;
    EXPECT_EQ(DynamicVariable<int64_t>::Find(r.name), &r.v) << r.name;
  }
  EXPECT_EQ(DVR::AD_RESET_FREQUENCY_AFTER_REWARDED().name(), "B_AD_RESET_FREQUENCY_AFTER_REWARDED");
  EXPECT_TRUE(DVR::AD_RESET_FREQUENCY_AFTER_REWARDED());
  EXPECT_EQ(DynamicVariable<bool>::Find("B_AD_RESET_FREQUENCY_AFTER_REWARDED"),
            &DVR::AD_RESET_FREQUENCY_AFTER_REWARDED());

  // The key is made from the name alone, with the name put in place of {0}; the value's type plays
  // no part in it.
  EXPECT_EQ(DynamicVariable<double>::SaveKey("F_HAMMER_SPEED"), "DV_F_HAMMER_SPEED");
  EXPECT_STREQ(DynamicVariable<double>::SAVE_KEY_FORMAT, "DV_{0}");

  // Set-up runs once: a second call neither warns about duplicates nor replaces the objects.
  DynamicVariable<double>* speed = &DVR::HAMMER_SPEED();
  DVR::Setup();
  // Callers may keep the address of a variable, which holds only while a repeated Setup leaves the
  // objects where they are.
  EXPECT_EQ(&DVR::HAMMER_SPEED(), speed);
  EXPECT_EQ(DynamicVariable<double>::dynamicVariables().size(), 4u);
  EXPECT_TRUE(cap.Lines().empty());
}

TEST(DVR, FirstReadSetsUpAndAFirstOfflineLaunchPlaysTheDefaults) {
  EXPECT_FALSE(DVR::IsSetUp());
  // The accessor itself runs the set-up, as no Setup call comes before it. The 0.0f would come
  // back only for NaN, so 4.6f must be the variable's default.
  EXPECT_EQ(SaturateToFloat(DVR::HAMMER_SPEED(), 0.0f), 4.6f);
  EXPECT_TRUE(DVR::IsSetUp());
  // Calls Setup a second time, which does nothing, and then finds an empty store, so the defaults
  // below have passed through a whole restore.
  RestoreLikeALaunch();  // nothing stored yet
  EXPECT_EQ(LowBits32(DVR::NAILS_MAX_HITS_NEEDED()), 10);
  EXPECT_EQ(SaturateToFloat(DVR::NAILS_MAX_HEIGHT(), 0.0f), 3.0f);
  EXPECT_EQ(LowBits32(DVR::REWARDED_LEVEL_END_MULTIPLIER()), 2);
  EXPECT_EQ(SaturateToFloat(DVR::AD_FREQUENCY_SECONDS(), 0.0f), 35.0f);
  EXPECT_EQ(LowBits32(DVR::AD_FREQUENCY_LEVELS()), 2);
}

TEST(DVR, ServerValuesApplyAtOnceAndCarryIntoTheNextLaunch) {
  RestoreLikeALaunch();
  LogCapture cap;
  // One Update does two things: it changes the value in memory and writes its text under the DV_
  // key. Both are checked, as the current session reads the first and the next launch reads the
  // second.
  DynamicVariable<double>::Update("F_HAMMER_SPEED", 5.2);
  DynamicVariable<bool>::Update("B_AD_RESET_FREQUENCY_AFTER_REWARDED", false);
  DynamicVariable<int64_t>::Update("I_NAILS_MAX_HITS_NEEDED", 8);
  EXPECT_EQ(SaturateToFloat(DVR::HAMMER_SPEED(), 4.6f), 5.2f);
  EXPECT_FALSE(DVR::AD_RESET_FREQUENCY_AFTER_REWARDED());
  EXPECT_EQ(Prefs::Get().GetString("DV_F_HAMMER_SPEED"), "5.2");
  EXPECT_EQ(Prefs::Get().GetString("DV_B_AD_RESET_FREQUENCY_AFTER_REWARDED"), "False");
  EXPECT_EQ(Prefs::Get().GetString("DV_I_NAILS_MAX_HITS_NEEDED"), "8");
  EXPECT_TRUE(cap.Lines().empty());

  // A new process with the same store: the stored values come back before any request.
  const std::map<std::string, PrefValue> stored = Prefs::Get().All();
  // The stored map is an object of its own, so its entries outlast the reset and can be written to
  // the store that follows.
  ResetProcessState();
  EXPECT_FALSE(DVR::IsSetUp());
  // std::get throws if an entry holds another alternative, so this also demands that the integer
  // and boolean updates were stored as text.
  for (const auto& [key, value] : stored) Prefs::Get().SetString(key, std::get<std::string>(value));
  RestoreLikeALaunch();
  EXPECT_EQ(SaturateToFloat(DVR::HAMMER_SPEED(), 4.6f), 5.2f);
  EXPECT_FALSE(DVR::AD_RESET_FREQUENCY_AFTER_REWARDED());
  EXPECT_EQ(LowBits32(DVR::NAILS_MAX_HITS_NEEDED()), 8);
  EXPECT_EQ(LowBits32(DVR::REWARDED_LEVEL_END_MULTIPLIER()), 2);  // never sent: the default
}

TEST(DVR, StoredValuesSurviveTheDesktopStoreBeingReopened) {
  testing_support::TempFolder dir("dvr");
  // Both stores are opened on the same folder; that folder is all that carries the two values
  // across the reset.
  const std::string folder = dir.Str();
  Prefs::Install(SqlitePrefStore::Open(folder));
  RestoreLikeALaunch();
  DynamicVariable<double>::Update("F_AD_FREQUENCY_SECONDS", 42.5);
  DynamicVariable<int64_t>::Update("I_FIRST_AD_LEVELS", 3);

  ResetProcessState();  // closes the store and forgets the variables
  Prefs::Install(SqlitePrefStore::Open(folder));
  RestoreLikeALaunch();
  EXPECT_EQ(DVR::AD_FREQUENCY_SECONDS().value, 42.5);
  EXPECT_EQ(DVR::FIRST_AD_LEVELS().value, 3);
  // Was not updated before the reopening, so it has no stored text and comes back as its default.
  EXPECT_EQ(DVR::HAMMER_SPEED().value, 4.6);
  // Lets go of the store while its folder still exists. The folder is removed when the test body
  // ends, which is before the listener's own reset runs.
  Prefs::Reset();
}

TEST(DVR, WholeNumberForADoubleVariableOnlyWarns) {
  RestoreLikeALaunch();
  LogCapture cap;
  // The type argument picks the registry. The integer 5 is looked up among the integer variables,
  // where F_HAMMER_SPEED is not registered, so it is treated like an unknown name and is not
  // converted to 5.0.
  EXPECT_FALSE(DynamicVariable<int64_t>::Update("F_HAMMER_SPEED", 5));
  EXPECT_FALSE(DynamicVariable<double>::Update("I_NAILS_MAX_HITS_NEEDED", 8.0));
  ASSERT_EQ(cap.Lines().size(), 2u);
  EXPECT_EQ(cap.Lines()[0].text,
            "[Orlimo] No dynamic variable named F_HAMMER_SPEED. Please click the \"Setup\" button in settings to "
            "update your dynamic variables.");
  EXPECT_EQ(cap.Lines()[1].text,
            "[Orlimo] No dynamic variable named I_NAILS_MAX_HITS_NEEDED. Please click the \"Setup\" button in "
            "settings to update your dynamic variables.");
  EXPECT_EQ(DVR::HAMMER_SPEED().value, 4.6);
  EXPECT_EQ(DVR::NAILS_MAX_HITS_NEEDED().value, 10);
  // A failed update must leave no text behind, or the next launch could restore a value that was
  // never applied.
  EXPECT_TRUE(Prefs::Get().All().empty());
}

TEST(DVR, ACorruptStoredValueKeepsItsDefaultAndTheRestoreGoesOn) {
  // The decimal separator is a point unless the culture is changed, so the comma makes this text
  // unreadable as a number.
  Prefs::Get().SetString("DV_F_NAILS_MAX_HEIGHT", "3,5");  // first in the double registry
  Prefs::Get().SetString("DV_F_HAMMER_SPEED", "5.0");      // last in it
  // Larger than 9223372036854775807, the greatest int64_t, so the parser refuses it before any
  // range is looked at.
  Prefs::Get().SetString("DV_I_NAILS_MAX_HITS_NEEDED", "99999999999999999999");
  // Registered after I_NAILS_MAX_HITS_NEEDED, so its 3 arrives only if the loop goes on past the
  // entry that could not be read.
  Prefs::Get().SetString("DV_I_REWARDED_LEVEL_END_MULTIPLIER", "3");
  LogCapture cap;
  RestoreLikeALaunch();
  EXPECT_EQ(DVR::NAILS_MAX_HEIGHT().value, 3.0);
  EXPECT_EQ(DVR::HAMMER_SPEED().value, 5.0);
  EXPECT_EQ(DVR::NAILS_MAX_HITS_NEEDED().value, 10);
  EXPECT_EQ(DVR::REWARDED_LEVEL_END_MULTIPLIER().value, 3);
  ASSERT_EQ(cap.Lines().size(), 2u);
  // The integer line comes first because RestoreLikeALaunch restores integers before doubles,
  // whatever the order in which the store was filled.
  EXPECT_EQ(cap.Lines()[0].text,
            "[Orlimo] Could not read the stored text \"99999999999999999999\" of DV_I_NAILS_MAX_HITS_NEEDED as a "
            "64-bit integer; keeping the current value 10.");
  // The value in the message is in its stored text form, so 3.0 shows as 3.
  EXPECT_EQ(cap.Lines()[1].text,
            "[Orlimo] Could not read the stored text \"3,5\" of DV_F_NAILS_MAX_HEIGHT as a number; keeping the "
            "current value 3.");
}

TEST(DVR, AVariableRegisteredBeforeSetupKeepsTheName) {
  // Takes the name while the game's registry is not yet set up. Setup still creates its own
  // HAMMER_SPEED object, but that one stays outside the registry, so the update below reaches the
  // early variable and the game goes on reading 4.6.
  DynamicVariable<double> early("F_HAMMER_SPEED", 9.0);
  LogCapture cap;
  DVR::Setup();
  ASSERT_EQ(cap.Lines().size(), 1u);
  EXPECT_EQ(cap.Lines()[0].text,
            "[Orlimo] A dynamic variable with name F_HAMMER_SPEED already exists. Please carefully remove any "
            "duplicate before going live.");
  EXPECT_FALSE(DVR::HAMMER_SPEED().registered());
  DynamicVariable<double>::Update("F_HAMMER_SPEED", 5.2);
  EXPECT_EQ(early.value, 5.2);
  EXPECT_EQ(DVR::HAMMER_SPEED().value, 4.6);
}

// A value past a variable's playable range, sent or stored, is neither applied nor stored:
// the variable keeps its current value and a warning names it. Integers are judged by the
// low 32 bits the readers see.
TEST(DVR, ValuesOutsideThePlayableRangeAreRefusedFromServerAndStore) {
  const double inf = std::numeric_limits<double>::infinity();
  // Its low 32 bits are all zero, so as a hit count it reads as 0 and is refused like a plain 0.
  const int64_t two32 = int64_t{1} << 32;
  RestoreLikeALaunch();
  // Both variables start from values other than their defaults, so a refusal that fell back to 4.6
  // or 10 would fail the checks below.
  DynamicVariable<double>::Update("F_HAMMER_SPEED", 5.2);
  DynamicVariable<int64_t>::Update("I_NAILS_MAX_HITS_NEEDED", 8);
  // NaN compares false with any bound, so a check for below the minimum or above the maximum would
  // let it pass; it needs its own case. 1.99 is refused for being too low although it is positive
  // and finite.
  for (double bad : {inf, -inf, std::nan(""), 1e308, 0.0, -4.6, 1.99}) {
    // A fresh capture for each value, so that a warning from an earlier round cannot satisfy this
    // round's check.
    LogCapture cap;
    EXPECT_FALSE(DynamicVariable<double>::Update("F_HAMMER_SPEED", bad)) << bad;
    EXPECT_EQ(DVR::HAMMER_SPEED().value, 5.2) << bad;
    EXPECT_EQ(Prefs::Get().GetString("DV_F_HAMMER_SPEED"), "5.2") << bad;
    EXPECT_TRUE(cap.Contains("Refused F_HAMMER_SPEED")) << bad;
  }
  // The largest int64_t has all of its low 32 bits set and reads as -1. 16 is too high, while 8
  // and 10 are accepted.
  for (int64_t bad : {std::numeric_limits<int64_t>::max(), int64_t{0}, int64_t{-3}, two32, int64_t{16}}) {
    LogCapture cap;
    EXPECT_FALSE(DynamicVariable<int64_t>::Update("I_NAILS_MAX_HITS_NEEDED", bad)) << bad;
    EXPECT_EQ(GameManagerHits(), 8) << bad;
    EXPECT_TRUE(cap.Contains("Refused I_NAILS_MAX_HITS_NEEDED")) << bad;
  }
  EXPECT_EQ(Prefs::Get().GetString("DV_I_NAILS_MAX_HITS_NEEDED"), "8");
  // 2^32 + 10 reads as 10: in range, applied and stored as sent.
  EXPECT_TRUE(DynamicVariable<int64_t>::Update("I_NAILS_MAX_HITS_NEEDED", two32 + 10));
  EXPECT_EQ(GameManagerHits(), 10);
  EXPECT_EQ(Prefs::Get().GetString("DV_I_NAILS_MAX_HITS_NEEDED"), "4294967306");

  // Stored by an older build or by hand: refused at the restore, the default stays.
  ResetProcessState();
  // This text parses as a double, so it is the range check that turns it down. The warning
  // therefore says Refused, not Could not read.
  Prefs::Get().SetString("DV_F_HAMMER_SPEED", "Infinity");
  Prefs::Get().SetString("DV_I_NAILS_MAX_HITS_NEEDED", "9223372036854775807");
  // 4294967299 is 2^32 + 3. It reads as 3, which is in range, so the restore accepts it.
  Prefs::Get().SetString("DV_I_REWARDED_LEVEL_END_MULTIPLIER", "4294967299");
  LogCapture cap;
  RestoreLikeALaunch();
  EXPECT_EQ(DVR::HAMMER_SPEED().value, 4.6);
  // The low 32 bits of the stored number would have read as -1; 10 is the default.
  EXPECT_EQ(GameManagerHits(), 10);
  EXPECT_EQ(LowBits32(DVR::REWARDED_LEVEL_END_MULTIPLIER()), 3);
  EXPECT_TRUE(cap.Contains("Refused F_HAMMER_SPEED = Infinity in the store"));
  EXPECT_TRUE(cap.Contains("Refused I_NAILS_MAX_HITS_NEEDED = 9223372036854775807 in the store"));
}

TEST(DVR, ReadsAllocateNothing) {
  // Set-up and restore may allocate, so they run before the count is taken.
  RestoreLikeALaunch();
  float sum = 0;
  const uint64_t before = testing_support::AllocationCount();
  for (int i = 0; i < 100; ++i) {
    // Each round adds 4.6 + 3 + 35, then 10 + 2 + 2, then 1 for the flag: 57.6, or about 5760
    // after a hundred rounds.
    sum += SaturateToFloat(DVR::HAMMER_SPEED(), 4.6f) + SaturateToFloat(DVR::NAILS_MAX_HEIGHT(), 3.0f) +
           SaturateToFloat(DVR::AD_FREQUENCY_SECONDS(), 35.0f);
    sum += static_cast<float>(LowBits32(DVR::NAILS_MAX_HITS_NEEDED()) +
                              LowBits32(DVR::REWARDED_LEVEL_END_MULTIPLIER()) + LowBits32(DVR::AD_FREQUENCY_LEVELS()));
    sum += DVR::AD_RESET_FREQUENCY_AFTER_REWARDED() ? 1.0f : 0.0f;
  }
  EXPECT_EQ(testing_support::AllocationCount(), before);
  // Using the sum gives the reads a visible result, so the loop cannot be dropped as dead code.
  EXPECT_GT(sum, 0.0f);
}

}  // namespace
}  // namespace ng
