// The one percent-encoder as its two callers use it: the configuration request's query values
// and the web store's keys and values. Each row pins both outputs byte for byte (the web store's
// escaped keys name progress already stored), and both decode back to the input.
#include <gtest/gtest.h>

#include <string>

#include "core/PercentEncoding.h"
#include "platform/web/TextPrefStore.h"
#include "tuning/Config.h"

namespace ng {
namespace {

TEST(PercentEncoding, EachCallerKeepsItsOwnSetByteForByte) {
  const struct {
    std::string raw;
    const char* query;  // EncodeQueryValue: letters, digits and -._~ stay
    const char* store;  // TextPrefStore::Escape: printable ASCII but '%' stays
  } cases[] = {
      {"", "", ""},
      {"save", "save", "save"},
      {"DV_F_HAMMER_SPEED", "DV_F_HAMMER_SPEED", "DV_F_HAMMER_SPEED"},
      {"com.nails_app-2~", "com.nails_app-2~", "com.nails_app-2~"},
      {"100%", "100%25", "100%25"},
      {"a/b", "a%2Fb", "a/b"},
      {"a b", "a%20b", "a b"},
      {"1+1", "1%2B1", "1+1"},
      {"Orlimo.first_version_installed", "Orlimo.first_version_installed", "Orlimo.first_version_installed"},
      {"k:v", "k%3Av", "k:v"},
      {"a&b=c?d#e", "a%26b%3Dc%3Fd%23e", "a&b=c?d#e"},
      {"\"q\"{}", "%22q%22%7B%7D", "\"q\"{}"},
      {"tab\there\n", "tab%09here%0A", "tab%09here%0A"},
      {"del\x7f", "del%7F", "del%7F"},
      {std::string("nul\0x", 5), "nul%00x", "nul%00x"},
      {"\xc3\xa9\xe2\x82\xac", "%C3%A9%E2%82%AC", "%C3%A9%E2%82%AC"},  // é€ in UTF-8
      {"\x80\xff", "%80%FF", "%80%FF"},
      {"%41", "%2541", "%2541"},  // an escape in the input is escaped again, never read
  };
  for (const auto& c : cases) {
    EXPECT_EQ(EncodeQueryValue(c.raw), c.query) << c.raw;
    EXPECT_EQ(TextPrefStore::Escape(c.raw), c.store) << c.raw;
    EXPECT_EQ(PercentDecode(EncodeQueryValue(c.raw)), c.raw) << c.raw;
    EXPECT_EQ(TextPrefStore::Unescape(TextPrefStore::Escape(c.raw)), c.raw) << c.raw;
  }
}

TEST(PercentEncoding, AMalformedEscapeIsKeptAsItIs) {
  const struct {
    const char* text;
    const char* decoded;
  } cases[] = {
      {"%", "%"},   {"%4", "%4"},           {"a%4", "a%4"}, {"%zz", "%zz"},   {"%4g1", "%4g1"},
      {"%41", "A"}, {"%e9%E9", "\xe9\xe9"}, {"%%41", "%A"}, {"x%41%", "xA%"},
  };
  for (const auto& c : cases) EXPECT_EQ(PercentDecode(c.text), c.decoded) << c.text;
}

}  // namespace
}  // namespace ng
