// Fetcher: the publisher SDK's GET operations, with three immediate attempts on network
// errors and no retry on an HTTP error.
//
//   Fetcher::BlockingFetch(url, [](const Fetcher::Response& r) { ... });   // before any scene
//   Fetcher::Fetch(url, deliverer);     // a step routine on the hidden fetcher object
//   PolledFetch f(url, deliverer);  while (!f.Poll()) ...next frame...   // before any scene, never blocks
//
// The launch's fetches share one time budget (StartBudget, Config::LAUNCH_BUDGET_SECONDS):
// each attempt gets what remains, a cut attempt is a network error, so a silent or trickling
// server delays the first scene by at most the budget and the failure path runs unchanged.
// The launch's handlers read the answers within what is left of it too (Config.cpp).
//
// Response: errorCode -1 with the body on success; 0 with "NETWORK_ERROR" when every attempt
// failed without an HTTP answer; otherwise the HTTP status with its message (ErrorMessages of
// Constants for 400 and 404, else "<error text> (<body>)").
//
// PolledFetch is the launch-time fetch for a main thread that must never wait (the web): the
// same attempts and outcomes as BlockingFetch, moved on by Poll and delivered exactly once,
// from the Poll that finishes it. Like BlockingFetch it needs no host object.
//
// The web request facility is installed once by the platform (InstallWebRequests); until then
// (and after a process reset) every attempt is a network error. The hidden fetcher object
// "Orlimo SYSTEM OBJECT Fetcher" hosts the step routines; it is made in the active scene on
// the first Fetch and kept for the process. The blocking fetch needs no host object (it runs
// before the first scene), so it makes none.
#pragma once
#include <functional>
#include <memory>
#include <string>

#include "core/Component.h"
#include "core/Routine.h"
#include "tuning/LaunchServices.h"

namespace ng {

class Fetcher : public Component {
  NG_COMPONENT(Fetcher, Component)

 public:
  struct Response {
    explicit Response(std::string msg) : errorCode(-1), message(std::move(msg)) {}
    Response(int32_t code, std::string msg) : errorCode(code), message(std::move(msg)) {}
    int32_t errorCode = -1;  // -1 success, 0 network failure, else the HTTP status
    std::string message;     // body, "NETWORK_ERROR" or the error message
  };
  using HTTPResponseDeliverer = std::function<void(const Response&)>;

  static constexpr const char* kObjectName = "Orlimo SYSTEM OBJECT Fetcher";
  static constexpr const char* kNetworkError = "NETWORK_ERROR";

  static inline Ref<Fetcher> instance;  // the one on the hidden fetcher object

  static void InstallWebRequests(std::unique_ptr<WebRequestService> web);
  static WebRequestService& WebRequests();

  // What bounds the launch-time fetches. `clock` (seconds; a steady clock when empty) measures
  // the budget; `stopRequested` (a quit was asked for) abandons them at once. Reset with the
  // process state.
  struct Limits {
    std::function<double()> clock;
    std::function<bool()> stopRequested;
  };
  static void SetLimits(Limits limits);
  static double Now();
  static bool StopRequested();
  // From now on the launch fetches share `seconds`: each attempt gets what remains, and an
  // attempt still running when it is spent is cut, which is a network error.
  static void StartBudget(double seconds);
  static double BudgetLeft();  // infinity without a budget

  // Blocks the calling thread for the whole exchange, within the budget; delivers exactly once,
  // unless a stop was requested (then it returns at once and delivers nothing). A failure
  // raised by the deliverer reaches the caller after the request was released.
  static void BlockingFetch(const std::string& url, const HTTPResponseDeliverer& deliverer);
  // The same outcomes over later frames; false (nothing delivered) when the host object cannot
  // run routines (inactive, or the active scene is a template scene).
  static bool Fetch(const std::string& url, HTTPResponseDeliverer deliverer);
  static void SpawnInstanceIfNeeded();
  static Response BuildResponseFromError(const WebResult& request);

  static void Describe(TypeBuilder<Fetcher>&) {}

 private:
  Routine FetchRoutine(std::string url, HTTPResponseDeliverer deliverer);
};

class PolledFetch {
 public:
  PolledFetch(std::string url, Fetcher::HTTPResponseDeliverer deliverer);
  PolledFetch(const PolledFetch&) = delete;
  PolledFetch& operator=(const PolledFetch&) = delete;

  // Moves the exchange on without blocking; true once the response was delivered.
  bool Poll();
  bool done() const { return done_; }

 private:
  std::string url_;
  Fetcher::HTTPResponseDeliverer deliverer_;
  std::unique_ptr<WebRequest> request_;
  int attempts_ = 0;
  bool done_ = false;
};

}  // namespace ng
