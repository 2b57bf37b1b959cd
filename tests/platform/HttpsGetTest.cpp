// HTTPS GETs through libcurl against a real local server: answers come back whole, and every
// way of getting no HTTP answer (refused certificate, no server, a hang-up, silence past the
// time-out or trickling past it, a plain-text URL) is a network error.
#include "platform/CurlWebRequests.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/HttpsTestServer.h"

namespace ng {
namespace {

using testing_support::HttpsTestServer;
using Reply = HttpsTestServer::Reply;
using Mode = HttpsTestServer::Mode;

TEST(HttpsGet, AnswersComeBackWithStatusBodyAndStatusLine) {
  struct Case {
    int status;
    std::string body;
    const char* error;
  };
  const Case cases[] = {
      {200, R"({"res":{"s_id":"1"}})", ""},
      {200, std::string(200000, 'x'), ""},
      {404, "not here", "HTTP/1.1 404 Not Found"},
      {500, "", "HTTP/1.1 500 Internal Server Error"},
  };
  CurlWebRequests web(CurlWebRequests::Options{HttpsTestServer::CaFile(), 3000});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    HttpsTestServer server([&](const HttpsTestServer::Request&) { return Reply{c.status, c.body}; });
    auto request = web.Get("https://" + server.Host() + "/olappeverytime?cv=V2&ai=a%20b");
    request->Wait();
    const WebResult& r = request->Result();
    EXPECT_FALSE(r.networkError) << r.error;
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.body, c.body);
    EXPECT_EQ(r.error, c.error);
    EXPECT_EQ(r.httpError(), c.status >= 400);
    ASSERT_EQ(server.Requests().size(), 1u);
    EXPECT_EQ(server.Requests()[0].path, "/olappeverytime");
    EXPECT_EQ(server.Requests()[0].query.at("ai"), "a b");
  }
}

TEST(HttpsGet, NoHttpAnswerIsANetworkError) {
  struct Case {
    const char* what;
    std::string caFile;
    Mode mode;
    bool closedPort;
    const char* scheme;
    const char* errorHas;
  };
  const Case cases[] = {
      {"server's CA not trusted", "", Mode::Answer, false, "https", "certificate"},
      {"another CA trusted", HttpsTestServer::OtherCaFile(), Mode::Answer, false, "https", "certificate"},
      {"CA file missing", "/nonexistent/ca.pem", Mode::Answer, false, "https", "CA cert"},
      {"nothing listens", HttpsTestServer::CaFile(), Mode::Answer, true, "https", "onnect"},
      {"hangs up", HttpsTestServer::CaFile(), Mode::Drop, false, "https", "reply"},
      {"never answers", HttpsTestServer::CaFile(), Mode::Silent, false, "https", "Timeout"},
      // Bytes keep coming, each soon after the last: only a bound on the whole attempt ends it.
      {"trickles", HttpsTestServer::CaFile(), Mode::Trickle, false, "https", "Timeout"},
      {"plain text", HttpsTestServer::CaFile(), Mode::Answer, false, "http", "Unsupported protocol"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HttpsTestServer server([&](const HttpsTestServer::Request&) { return Reply{200, "{}", c.mode}; });
    // The time-out is what ends the silent and trickling attempts, so theirs is short enough to
    // wait for yet far beyond a TLS handshake on a loaded machine; every other case must end for
    // its own reason, so its budget is too long to ever be what ends it.
    const bool endsByTimeout = c.mode == Mode::Silent || c.mode == Mode::Trickle;
    CurlWebRequests web(CurlWebRequests::Options{c.caFile, endsByTimeout ? 2000 : 60000});
    int port = c.closedPort ? HttpsTestServer::ClosedPort() : server.Port();
    auto request = web.Get(std::string(c.scheme) + "://127.0.0.1:" + std::to_string(port) + "/x");
    // Polled like the step routine does, one frame at a time.
    while (!request->Poll()) {}
    const WebResult& r = request->Result();
    EXPECT_TRUE(r.networkError);
    EXPECT_NE(r.error.find(c.errorHas), std::string::npos) << r.error;
    EXPECT_TRUE(r.body.empty());
    EXPECT_FALSE(r.httpError());
    // The request got through before the time-out: what timed out was the answer.
    if (endsByTimeout) {
      EXPECT_EQ(server.Requests().size(), 1u);
    }
  }
}

}  // namespace
}  // namespace ng
