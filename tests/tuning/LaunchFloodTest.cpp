// A configuration answer flooded with members, just under the web facility's 1 MiB cap, through
// the game binary's real HTTPS launch against a local server: both requests still go out, both
// answers apply, and the game reaches its first frame within the launch budget plus a margin.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <string>

#include "platform/HttpsTestServer.h"
#include "support/GameBinary.h"
#include "tuning/Config.h"
#include "tuning/LaunchTestSupport.h"

namespace ng {
namespace {

using testing_support::HttpsTestServer;
using testing_support::RunGameBinary;
using testing_support::ScratchFolder;

// {"res":{"s_id":"<id>","aaa":0,"aab":0,...,<last>}}: `members` distinct three-character names
// the game does not have, then the member that matters, last of all.
std::string Flood(const std::string& id, int members, const std::string& last) {
  static const char kChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  constexpr int n = sizeof kChars - 1;
  std::string body = R"({"res":{"s_id":")" + id + "\"";
  body.reserve(static_cast<size_t>(members) * 8 + 100);
  for (int i = 0; i < members; ++i) {
    body += ",\"";
    body += kChars[i / (n * n) % n];
    body += kChars[i / n % n];
    body += kChars[i % n];
    body += "\":0";
  }
  return body + "," + last + "}}";
}

TEST(LaunchFlood, AnAnswerOfAHundredThousandMembersIsReadWithinTheLaunchBudget) {
  const int kMembers = 130000;
  const std::string first = Flood("12", kMembers, R"("F_HAMMER_SPEED":5.5)");
  const std::string every = Flood("34", kMembers, R"("I_NAILS_MAX_HITS_NEEDED":8)");
  ASSERT_LT(first.size(), size_t{1} << 20);
  ASSERT_GT(first.size(), size_t{1000000});
  HttpsTestServer server([&](const HttpsTestServer::Request& r) {
    return HttpsTestServer::Reply{200, r.path == "/olappfirsttime" ? first : every};
  });
  ScratchFolder data("launch-flood");
  const std::string settings = testing_support::WriteLaunchSettings(data, &server);

  const auto start = std::chrono::steady_clock::now();
  auto run = RunGameBinary("--headless --frames 1 --data-dir " + data.Str() + " --settings " + settings);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  ASSERT_EQ(run.status, 0);
  // The margin is for a loaded machine starting a sanitized binary; reading the flood member by
  // member into a list took several times the budget.
  EXPECT_LT(seconds, Config::LAUNCH_BUDGET_SECONDS + 6.0);

  EXPECT_EQ(server.Paths(), (std::vector<std::string>{"/olappfirsttime", "/olappeverytime"}));
  EXPECT_EQ(RunGameBinary("prefs get firstTimeId --data-dir " + data.Str()).out, "12\n");
  EXPECT_EQ(RunGameBinary("prefs get DV_F_HAMMER_SPEED --data-dir " + data.Str()).out, "5.5\n");
  EXPECT_EQ(RunGameBinary("prefs get DV_I_NAILS_MAX_HITS_NEEDED --data-dir " + data.Str()).out, "8\n");
}

}  // namespace
}  // namespace ng
