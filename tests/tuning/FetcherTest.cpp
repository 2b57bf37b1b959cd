// The fetcher's two ways of fetching against a real HTTPS server: the blocking one and the
// step routine, with their attempts, outcomes and hidden host object.
#include "tuning/Fetcher.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "core/GameObject.h"
#include "platform/CurlWebRequests.h"
#include "platform/HttpsTestServer.h"
#include "support/TestScene.h"

namespace ng {
namespace {

using testing_support::HttpsTestServer;
using testing_support::TestScene;
using Reply = HttpsTestServer::Reply;
using Mode = HttpsTestServer::Mode;

// The CA file lets curl verify the test server's certificate. Tests that need the network call
// this themselves; the one without a facility counts on none being left from before.
void InstallCurl() {
  Fetcher::InstallWebRequests(
      std::make_unique<CurlWebRequests>(CurlWebRequests::Options{HttpsTestServer::CaFile(), 3000}));
}

struct Case {
  Reply reply;
  int attempts;
  int32_t code;
  const char* message;
};
// Only the dropped connection is retried, for three attempts in all; an HTTP error is final at
// once. The code is -1 on success, the HTTP status on an error reply and 0 when no reply came. A
// 404 gets a fixed message in place of its body.
const Case kCases[] = {
    {Reply{200, "{\"res\":{}}"}, 1, -1, "{\"res\":{}}"},
    {Reply{404, "gone"}, 1, 404,
     "Provided App ID not found. Please double check the App ID for this platform or contact your Publish Manager"},
    {Reply{503, "later"}, 1, 503, "HTTP/1.1 503 Service Unavailable (later)"},
    {Reply{0, "", Mode::Drop}, 3, 0, "NETWORK_ERROR"},
};

TEST(Fetcher, BlockingFetchDeliversOnceWithTheOutcomeOfItsAttempts) {
  InstallCurl();
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.message);
    // A new server for each case, so its connection count starts at zero.
    HttpsTestServer server([&](const HttpsTestServer::Request&) { return c.reply; });
    int deliveries = 0;
    std::optional<Fetcher::Response> got;
    Fetcher::BlockingFetch("https://" + server.Host() + "/x", [&](const Fetcher::Response& r) {
      ++deliveries;
      got = r;
    });
    // One delivery even when three attempts were made: the failed tries in between are not
    // reported.
    EXPECT_EQ(deliveries, 1);
    EXPECT_EQ(server.Connections(), c.attempts);
    EXPECT_EQ(got->errorCode, c.code);
    EXPECT_EQ(got->message, c.message);
  }
}

TEST(Fetcher, StepRoutineFetchGivesTheSameOutcomesOverLaterFrames) {
  InstallCurl();
  // Declared outside the loop so that the host object made by the first fetch is still there for
  // the later ones.
  TestScene scene;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.message);
    HttpsTestServer server([&](const HttpsTestServer::Request&) { return c.reply; });
    std::optional<Fetcher::Response> got;
    ASSERT_TRUE(Fetcher::Fetch("https://" + server.Host() + "/x", [&](const Fetcher::Response& r) { got = r; }));
    EXPECT_FALSE(got);  // never inside the call
    // The frames run without waiting for real time while the network does take real time, hence a
    // limit far above the default.
    ASSERT_TRUE(scene.StepUntil([&] { return got.has_value(); }, 10000000));
    EXPECT_EQ(server.Connections(), c.attempts);
    EXPECT_EQ(got->errorCode, c.code);
    EXPECT_EQ(got->message, c.message);
  }
  // One hidden host object for every fetch.
  ASSERT_TRUE(Fetcher::instance);
  EXPECT_EQ(Fetcher::instance->gameObject()->name(), "Orlimo SYSTEM OBJECT Fetcher");
  EXPECT_EQ(scene.scene().FindAll<Fetcher>().size(), 1u);
}

TEST(Fetcher, WithoutAFacilityEveryAttemptIsANetworkError) {
  std::optional<Fetcher::Response> got;
  // InstallCurl is left out on purpose; the result equals that of a dropped connection.
  Fetcher::BlockingFetch("https://127.0.0.1:1/x", [&](const Fetcher::Response& r) { got = r; });
  EXPECT_EQ(got->errorCode, 0);
  EXPECT_EQ(got->message, "NETWORK_ERROR");
}

TEST(Fetcher, AFailureOfTheDelivererReachesTheCaller) {
  InstallCurl();
  HttpsTestServer server([](const HttpsTestServer::Request&) { return Reply{200, "{}"}; });
  EXPECT_THROW(Fetcher::BlockingFetch("https://" + server.Host() + "/x",
                                      [](const Fetcher::Response&) { throw std::runtime_error("deliverer"); }),
               std::runtime_error);
  // The exception is not mistaken for a failed attempt, which would have connected again.
  EXPECT_EQ(server.Connections(), 1);
}

}  // namespace
}  // namespace ng
