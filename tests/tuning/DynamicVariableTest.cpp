// Dynamic variables: registries, updates, the restore, text forms, parsers and the readers'
// conversions. Names here avoid the game's tuning names, so no registry set-up is involved.
#include "tuning/DynamicVariable.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "core/Log.h"
#include "core/PrefStore.h"
#include "core/ProcessState.h"

namespace ng {
namespace {

using DVBool = DynamicVariable<bool>;
using DVInt = DynamicVariable<int64_t>;
using DVDouble = DynamicVariable<double>;
using DVText = DynamicVariable<std::string>;

// The fallback text tells a missing key apart from a key that holds an empty text.
std::string Stored(const std::string& key) { return Prefs::Get().GetString(key, "<missing>"); }

// The same sentence serves a name that exists nowhere and a name registered under another type,
// since each lookup sees one registry only.
std::string NoVariableWarning(const std::string& name) {
  return "[Orlimo] No dynamic variable named " + name +
         ". Please click the \"Setup\" button in settings to update your dynamic variables.";
}

TEST(DynamicVariable, TextFormsRoundTripThroughTheStandardParsers) {
  EXPECT_EQ(DVBool::TextOf(true), "True");
  EXPECT_EQ(DVBool::TextOf(false), "False");

  // The smallest int64_t is a case of its own: its digits without the sign, 9223372036854775808,
  // do not fit in an int64_t, so parsing the digits first and negating afterwards would fail.
  const std::vector<std::pair<int64_t, std::string>> ints = {
      {0, "0"},
      {10, "10"},
      {-42, "-42"},
      {(int64_t{1} << 32) + 10, "4294967306"},
      {std::numeric_limits<int64_t>::max(), "9223372036854775807"},
      {std::numeric_limits<int64_t>::min(), "-9223372036854775808"}};
  for (const auto& [v, text] : ints) {
    EXPECT_EQ(DVInt::TextOf(v), text);
    EXPECT_EQ(DVInt::ParseStored(text), v) << text;
  }

  const double inf = std::numeric_limits<double>::infinity();
  // The text form drops needless zeros, so 3.0 becomes 3, and writes exponents with a capital E, a
  // sign and at least two digits. The sum 0.1 + 0.2 is slightly more than 0.3, but the excess lies
  // beyond the digits kept.
  const std::vector<std::pair<double, std::string>> doubles = {
      {4.6, "4.6"},      {5.2, "5.2"},        {3.0, "3"},          {-0.5, "-0.5"},
      {25.0, "25"},      {1e20, "1E+20"},     {1.5e-7, "1.5E-07"}, {123456.789, "123456.789"},
      {inf, "Infinity"}, {-inf, "-Infinity"}, {0.1 + 0.2, "0.3"}};  // 15 significant digits
  for (const auto& [v, text] : doubles) {
    EXPECT_EQ(DVDouble::TextOf(v), text);
    const double back = *DVDouble::ParseStored(text);
    if (text == "0.3")
      EXPECT_EQ(back, 0.3);  // the 16th digit is not kept
    else
      EXPECT_EQ(back, v) << text;
  }
  // NaN is not equal to itself, so it cannot sit in the table, whose rows are compared with
  // EXPECT_EQ.
  EXPECT_EQ(DVDouble::TextOf(std::nan("")), "NaN");
  EXPECT_TRUE(std::isnan(*DVDouble::ParseStored("NaN")));

  // Text is stored and read back untouched: no trimming, and braces mean nothing. An empty text is
  // a valid value here, while the other three types refuse it.
  EXPECT_EQ(DVText::TextOf(" any {0} text "), " any {0} text ");
  EXPECT_EQ(DVText::ParseStored(" any {0} text "), " any {0} text ");
  EXPECT_EQ(DVText::ParseStored(""), "");
}

TEST(DynamicVariable, StandardParsersAcceptTheirFormsAndRefuseTheRest) {
  // Letter case is ignored and white space around the word is dropped, but white space inside it,
  // as in Tru e below, is not.
  const std::vector<std::pair<std::string, bool>> bools = {
      {"True", true}, {"false", false}, {" TrUe\t", true}, {"\nFALSE ", false}};
  for (const auto& [text, v] : bools) EXPECT_EQ(DVBool::ParseStored(text), v) << text;
  // 1 and 0 are refused too, so an integer entry in the store does not set a boolean variable.
  for (const char* bad : {"", "yes", "1", "0", "True!", "Tru e", "truefalse"})
    EXPECT_FALSE(DVBool::ParseStored(bad).has_value()) << bad;

  // A leading plus sign, leading zeros and outer white space are accepted; -0 gives plain 0.
  const std::vector<std::pair<std::string, int64_t>> ints = {{" +12 ", 12}, {"\t-7\n", -7}, {"007", 7}, {"-0", 0}};
  for (const auto& [text, v] : ints) EXPECT_EQ(DVInt::ParseStored(text), v) << text;
  // The two long numbers lie one past either end of int64_t. They are refused, not wrapped or
  // clamped. A decimal point, an exponent, a hex prefix and a group separator are refused as well,
  // even where the value would be whole.
  for (const char* bad : {"", " ", "+", "-", "12.0", "1e3", "9223372036854775808", "-9223372036854775809", "+-5", "--5",
                          "0x10", "1 2", "5a", "1,000"})
    EXPECT_FALSE(DVInt::ParseStored(bad).has_value()) << bad;

  // Digits may be missing on one side of the point, and infinity is read in any letter case.
  // Unlike an integer, a double that is too large is not refused: 1e400 becomes infinity.
  const std::vector<std::pair<std::string, double>> doubles = {
      {" 5.2 ", 5.2},  {"-1.5e3", -1500.0}, {"5.", 5.0},         {".5", 0.5},
      {"+2E-2", 0.02}, {"7", 7.0},          {"1e400", HUGE_VAL}, {"-infinity", -HUGE_VAL}};
  for (const auto& [text, v] : doubles) EXPECT_EQ(DVDouble::ParseStored(text), v) << text;
  // The C function strtod would take inf and 0x1p3 whole, and the front part of 5.2f, so handing
  // the text to it unchecked would accept more than these forms.
  for (const char* bad :
       {"", ".", "-", "e5", "1e", "1e+", "5,2", "1,000.5", "0x1p3", "--1", "5.2.1", "1 .5", "inf", "5.2f", "٫5"})
    EXPECT_FALSE(DVDouble::ParseStored(bad).has_value()) << bad;
}

TEST(DynamicVariable, DecimalSeparatorFollowsTheCulture) {
  EXPECT_EQ(NumberCulture::DecimalSeparator(), ".");
  // Asserted rather than expected, because the checks that follow have no meaning under the old
  // separator.
  ASSERT_TRUE(NumberCulture::SetDecimalSeparator(","));
  EXPECT_EQ(DVDouble::TextOf(5.2), "5,2");
  // Only the separator changes with the culture; the sign and the exponent keep their form.
  EXPECT_EQ(DVDouble::TextOf(-1.5e-7), "-1,5E-07");
  EXPECT_EQ(DVDouble::ParseStored("5,2"), 5.2);
  EXPECT_FALSE(DVDouble::ParseStored("5.2").has_value());  // a text from another culture is refused

  // This separator takes two bytes in UTF-8, so the parser has to match it as a string and not as
  // one char.
  ASSERT_TRUE(NumberCulture::SetDecimalSeparator("٫"));  // a multi-byte separator
  EXPECT_EQ(DVDouble::TextOf(0.25), "0٫25");
  EXPECT_EQ(DVDouble::ParseStored("0٫25"), 0.25);

  // A digit, a sign, a space or an exponent letter could not be told apart from the rest of a
  // number, and an empty separator would leave no mark at all.
  for (const char* bad : {"", "1", "e", "E", " ", "-", "+", "abcde"}) {
    EXPECT_FALSE(NumberCulture::SetDecimalSeparator(bad)) << bad;
    // A refused call keeps the last accepted separator and does not go back to the point.
    EXPECT_EQ(NumberCulture::DecimalSeparator(), "٫");
  }
  // The separator belongs to the whole process, so without the reset it would leak into later
  // tests and change how their doubles are written and read.
  ResetProcessState();
  EXPECT_EQ(NumberCulture::DecimalSeparator(), ".");
}

TEST(DynamicVariable, UpdateSetsAndStoresEachType) {
  // Construction puts each variable in the registry of its type, so the static Update calls find
  // these locals by name. They leave the registries again when the test ends.
  DVBool flag("B_TEST_FLAG", true);
  DVInt count("I_TEST_COUNT", 2);
  DVDouble speed("F_TEST_SPEED", 4.6);
  DVText label("S_TEST_LABEL", "none");
  LogCapture cap;

  EXPECT_TRUE(DVBool::Update("B_TEST_FLAG", false));
  EXPECT_TRUE(DVInt::Update("I_TEST_COUNT", -9));
  EXPECT_TRUE(DVDouble::Update("F_TEST_SPEED", 5.2));
  EXPECT_TRUE(DVText::Update("S_TEST_LABEL", "blue"));

  EXPECT_FALSE(flag);
  EXPECT_EQ(static_cast<int64_t>(count), -9);
  EXPECT_EQ(static_cast<double>(speed), 5.2);
  EXPECT_EQ(label.value, "blue");
  EXPECT_EQ(Stored("DV_B_TEST_FLAG"), "False");
  EXPECT_EQ(Stored("DV_I_TEST_COUNT"), "-9");
  EXPECT_EQ(Stored("DV_F_TEST_SPEED"), "5.2");
  EXPECT_EQ(Stored("DV_S_TEST_LABEL"), "blue");
  EXPECT_EQ(speed.ToString(), "5.2");
  // An update leaves the default alone; only the current value moves.
  EXPECT_EQ(speed.defaultValue(), 4.6);
  EXPECT_TRUE(cap.Lines().empty());

  // The last update wins, in memory and in the store.
  DVDouble::Update("F_TEST_SPEED", 6.0);
  EXPECT_EQ(static_cast<double>(speed), 6.0);
  EXPECT_EQ(Stored("DV_F_TEST_SPEED"), "6");
}

TEST(DynamicVariable, UnknownNameOrWrongTypeWarnsAndChangesNothing) {
  DVDouble speed("F_TEST_SPEED", 4.6);
  LogCapture cap;

  EXPECT_FALSE(DVDouble::Update("F_NOT_THERE", 1.0));
  EXPECT_FALSE(DVInt::Update("F_TEST_SPEED", 5));       // a whole number reaches the integer registry
  EXPECT_FALSE(DVDouble::Update("f_test_speed", 5.5));  // names are exact
  // Three failed calls give exactly three lines, so each failure warns once and none is merged
  // with another.
  ASSERT_EQ(cap.Lines().size(), 3u);
  EXPECT_TRUE(cap.HasLine(LogLevel::Warning, NoVariableWarning("F_NOT_THERE")));
  EXPECT_TRUE(cap.HasLine(LogLevel::Warning, NoVariableWarning("F_TEST_SPEED")));
  EXPECT_TRUE(cap.HasLine(LogLevel::Warning, NoVariableWarning("f_test_speed")));
  EXPECT_EQ(static_cast<double>(speed), 4.6);
  EXPECT_TRUE(Prefs::Get().All().empty());
}

TEST(DynamicVariable, FirstOfANameWinsAndEachTypeHasItsOwnRegistry) {
  LogCapture cap;
  // The double below has the same name and still registers without a warning, because duplicates
  // are looked for within one type only.
  DVInt first("I_TEST_DUP", 1);
  DVDouble sameNameOtherType("I_TEST_DUP", 1.5);
  EXPECT_TRUE(cap.Lines().empty());
  EXPECT_TRUE(first.registered());
  EXPECT_TRUE(sameNameOtherType.registered());

  DVInt second("I_TEST_DUP", 2);
  ASSERT_EQ(cap.Lines().size(), 1u);
  EXPECT_EQ(cap.Lines()[0].level, LogLevel::Warning);
  EXPECT_EQ(cap.Lines()[0].text,
            "[Orlimo] A dynamic variable with name I_TEST_DUP already exists. Please carefully remove any "
            "duplicate before going live.");
  EXPECT_FALSE(second.registered());
  // A rejected duplicate still works as an object with its own value; it just cannot be reached by
  // name.
  EXPECT_EQ(static_cast<int64_t>(second), 2);
  EXPECT_EQ(DVInt::dynamicVariables().size(), 1u);
  EXPECT_EQ(DVInt::Find("I_TEST_DUP"), &first);

  // The update stores 7 and the next line replaces that text with 8, so finding 8 afterwards
  // proves that the restore itself reached the first variable.
  DVInt::Update("I_TEST_DUP", 7);
  Prefs::Get().SetString("DV_I_TEST_DUP", "8");
  DVInt::RestoreAll();
  EXPECT_EQ(static_cast<int64_t>(first), 8);
  EXPECT_EQ(static_cast<int64_t>(second), 2);  // neither update nor restore reaches it
  // Only the integer registry was restored. The key is built from the name alone, so DV_I_TEST_DUP
  // is this variable's key as well, and a restore of the doubles would read the same entry.
  EXPECT_EQ(static_cast<double>(sameNameOtherType), 1.5);
}

TEST(DynamicVariable, ADestroyedVariableLeavesItsRegistry) {
  // Outlives the scoped variable, to show that only the destroyed one is taken out.
  DVInt kept("I_TEST_KEPT", 1);
  {
    DVInt scoped("I_TEST_SCOPED", 5);
    EXPECT_EQ(DVInt::Find("I_TEST_SCOPED"), &scoped);
  }
  // The registry hands out addresses of variables it does not own. Without the removal on
  // destruction, Find would return a pointer to an object that is gone, and Update would write
  // through it.
  EXPECT_EQ(DVInt::Find("I_TEST_SCOPED"), nullptr);
  ASSERT_EQ(DVInt::dynamicVariables().size(), 1u);
  EXPECT_EQ(DVInt::dynamicVariables()[0], &kept);
  LogCapture cap;
  EXPECT_FALSE(DVInt::Update("I_TEST_SCOPED", 6));
  EXPECT_TRUE(cap.HasLine(LogLevel::Warning, NoVariableWarning("I_TEST_SCOPED")));
  // The name is free again.
  DVInt again("I_TEST_SCOPED", 9);
  EXPECT_TRUE(again.registered());
}

TEST(DynamicVariable, RestoreReadsStoredTextsAndSkipsMissingOnes) {
  DVDouble a("F_TEST_A", 1.0);
  DVDouble b("F_TEST_B", 2.0);
  DVDouble c("F_TEST_C", 3.0);
  DVBool flag("B_TEST_FLAG", true);
  Prefs::Get().SetString("DV_F_TEST_A", "1.25");
  Prefs::Get().SetString("DV_F_TEST_C", " -3e2 ");
  Prefs::Get().SetString("DV_B_TEST_FLAG", "false");
  Prefs::Get().SetString("DV_F_OTHER", "9");  // entries without a variable are ignored
  LogCapture cap;

  // The second variable has no entry. It keeps 2.0 without a warning, as a missing key is the
  // normal state of a value that was never sent.
  DVDouble::RestoreAll();
  EXPECT_EQ(static_cast<double>(a), 1.25);
  EXPECT_EQ(static_cast<double>(b), 2.0);
  EXPECT_EQ(static_cast<double>(c), -300.0);
  EXPECT_TRUE(flag);  // only the double registry was restored
  // The parser can also be passed in; here it is the one for the variable's own type.
  DVBool::RestoreAll(&DVBool::ParseStored);
  EXPECT_FALSE(flag);
  EXPECT_TRUE(cap.Lines().empty());
  // A restore does not write the store.
  EXPECT_EQ(Stored("DV_F_TEST_C"), " -3e2 ");
  EXPECT_FALSE(Prefs::Get().HasKey("DV_F_TEST_B"));
}

TEST(DynamicVariable, RestoreUsesTheGivenParserInRegistrationOrder) {
  DVText first("S_TEST_FIRST", "a");
  DVText second("S_TEST_SECOND", "b");
  DVText third("S_TEST_THIRD", "c");
  // Stored in the opposite order to the registrations, so that the order seen by the parser can
  // only come from the registry.
  Prefs::Get().SetString("DV_S_TEST_THIRD", "3");
  Prefs::Get().SetString("DV_S_TEST_FIRST", "1");
  std::vector<std::string> seen;
  // Called only for variables that have an entry: two calls for three variables. What it returns
  // becomes the value, as the added angle brackets show.
  DVText::RestoreAll([&seen](const std::string& text) -> std::optional<std::string> {
    seen.push_back(text);
    return "<" + text + ">";
  });
  EXPECT_EQ(seen, (std::vector<std::string>{"1", "3"}));
  EXPECT_EQ(first.value, "<1>");
  EXPECT_EQ(second.value, "b");
  EXPECT_EQ(third.value, "<3>");
}

TEST(DynamicVariable, UnparsableStoredTextKeepsTheValueWarnsAndGoesOn) {
  DVDouble a("F_TEST_A", 1.0);
  DVDouble b("F_TEST_B", 2.0);
  DVInt count("I_TEST_COUNT", 10);
  DVBool flag("B_TEST_FLAG", true);
  DVDouble::Update("F_TEST_A", 1.5);             // the current value is the one kept, not the default
  Prefs::Get().SetString("DV_F_TEST_A", "1,5");  // written under a comma culture
  Prefs::Get().SetString("DV_F_TEST_B", "2.5");
  Prefs::Get().SetString("DV_I_TEST_COUNT", "ten");
  // An empty text is not a missing entry, so it is handed to the boolean parser and warns.
  Prefs::Get().SetString("DV_B_TEST_FLAG", "");
  LogCapture cap;

  // The unreadable entry belongs to the variable registered first, so the 2.5 of the second shows
  // that the restore goes on after a failure.
  DVDouble::RestoreAll();
  DVInt::RestoreAll();
  DVBool::RestoreAll();
  EXPECT_EQ(static_cast<double>(a), 1.5);
  EXPECT_EQ(static_cast<double>(b), 2.5);
  EXPECT_EQ(static_cast<int64_t>(count), 10);
  EXPECT_TRUE(flag);
  ASSERT_EQ(cap.Lines().size(), 3u);
  // The warning names the key, the text as stored, the kind of value expected and the value kept.
  // The last is in text form, so true appears as True.
  EXPECT_TRUE(cap.HasLine(LogLevel::Warning,
                          "[Orlimo] Could not read the stored text \"1,5\" of DV_F_TEST_A as a number; keeping the "
                          "current value 1.5."));
  EXPECT_TRUE(cap.HasLine(LogLevel::Warning,
                          "[Orlimo] Could not read the stored text \"ten\" of DV_I_TEST_COUNT as a 64-bit integer; "
                          "keeping the current value 10."));
  EXPECT_TRUE(cap.HasLine(LogLevel::Warning,
                          "[Orlimo] Could not read the stored text \"\" of DV_B_TEST_FLAG as a boolean; keeping the "
                          "current value True."));
  // Braces in a stored text are data, not placeholders.
  cap.Clear();
  Prefs::Get().SetString("DV_F_TEST_A", "1.75");
  // Would disturb the message if the finished text were formatted once more.
  Prefs::Get().SetString("DV_F_TEST_B", "{0}{");
  DVDouble::RestoreAll();
  EXPECT_EQ(static_cast<double>(a), 1.75);
  ASSERT_EQ(cap.Lines().size(), 1u);
  // The value kept is 2.5 from the restore before this one, not the default 2.0.
  EXPECT_EQ(cap.Lines()[0].text,
            "[Orlimo] Could not read the stored text \"{0}{\" of DV_F_TEST_B as a number; keeping the current value "
            "2.5.");
}

TEST(DynamicVariable, IntegerStoreEntriesReadAsTheirDecimalText) {
  DVInt count("I_TEST_COUNT", 10);
  DVDouble speed("F_TEST_SPEED", 4.6);
  DVBool flag("B_TEST_FLAG", true);
  // An integer entry goes through its decimal text to the variable's own parser: 7 is read as an
  // integer and 0 as a double, but the 1 stored for the flag is no boolean text.
  Prefs::Get().SetInt("DV_I_TEST_COUNT", 7);
  Prefs::Get().SetInt("DV_F_TEST_SPEED", 0);
  Prefs::Get().SetInt("DV_B_TEST_FLAG", 1);
  LogCapture cap;
  DVInt::RestoreAll();
  DVDouble::RestoreAll();
  DVBool::RestoreAll();
  EXPECT_EQ(static_cast<int64_t>(count), 7);
  // An entry of 0 counts as present, so it replaces 4.6 and is not taken for a missing key.
  EXPECT_EQ(static_cast<double>(speed), 0.0);
  EXPECT_TRUE(flag);
  EXPECT_TRUE(cap.HasLine(LogLevel::Warning,
                          "[Orlimo] Could not read the stored text \"1\" of DV_B_TEST_FLAG as a boolean; keeping the "
                          "current value True."));
}

TEST(DynamicVariable, ReaderConversionsKeepLowBitsAndSaturateFloats) {
  const int64_t two32 = int64_t{1} << 32;
  // Keeping the low 32 bits wraps instead of clamping. One past INT32_MAX has only the top bit of
  // the 32 set, which is INT32_MIN; the largest int64_t has all 32 set, which is -1; the smallest
  // has none, which is 0.
  const std::vector<std::pair<int64_t, int32_t>> ints = {
      {0, 0},
      {10, 10},
      {-5, -5},
      {INT32_MAX, INT32_MAX},
      {int64_t{INT32_MAX} + 1, INT32_MIN},
      {two32 + 10, 10},
      {int64_t{INT32_MIN}, INT32_MIN},
      {int64_t{INT32_MIN} - 1, INT32_MAX},
      {std::numeric_limits<int64_t>::max(), -1},
      {std::numeric_limits<int64_t>::min(), 0},
  };
  for (const auto& [in, out] : ints) EXPECT_EQ(LowBits32(in), out) << in;

  const double inf = std::numeric_limits<double>::infinity();
  // Finite values and infinities beyond the float range stop at FLT_MAX with their sign, so the
  // result is always finite. The value 1e-300 is too small for a float and becomes 0.
  const std::vector<std::pair<double, float>> floats = {
      {4.6, 4.6f},
      {5.2, 5.2f},
      {-0.5, -0.5f},
      {1e-300, 0.0f},
      {double{FLT_MAX}, FLT_MAX},
      {std::nextafter(double{FLT_MAX}, inf), FLT_MAX},
      {1e300, FLT_MAX},
      {inf, FLT_MAX},
      {-1e300, -FLT_MAX},
      {-inf, -FLT_MAX},
  };
  // The fallback -1 is no expected value in the table, so a row that wrongly returned it would
  // fail.
  for (const auto& [in, out] : floats) EXPECT_EQ(SaturateToFloat(in, -1.0f), out) << in;
  // NaN has no nearest float to stop at, so the caller's fallback is returned, whatever the sign
  // of the NaN.
  EXPECT_EQ(SaturateToFloat(std::nan(""), 4.6f), 4.6f);
  EXPECT_EQ(SaturateToFloat(-std::nan(""), 3.0f), 3.0f);
}

}  // namespace
}  // namespace ng
