#include "tuning/Fetcher.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <thread>

#include "core/GameObject.h"
#include "core/ProcessState.h"
#include "core/Scene.h"
#include "tuning/Constants.h"
#include "tuning/OrlimoLog.h"

namespace ng {
namespace {

// What serves until the platform installs its facility: no network at all.
class NoWebRequests final : public WebRequestService {
  class Failed final : public WebRequest {
   public:
    Failed() {
      result_.networkError = true;
      result_.error = "no web request facility installed";
    }
    bool Poll() override { return true; }
    void Wait() override {}
    const WebResult& Result() const override { return result_; }

   private:
    WebResult result_;
  };

 public:
  std::unique_ptr<WebRequest> Get(const std::string&) override { return std::make_unique<Failed>(); }
};

std::unique_ptr<WebRequestService>& WebSlot() {
  static std::unique_ptr<WebRequestService> slot;
  return slot;
}

Fetcher::Limits g_limits;
double g_deadline = std::numeric_limits<double>::infinity();

ResetHook g_resetFetcher([] {
  WebSlot().reset();
  Fetcher::instance = Ref<Fetcher>();
  g_limits = {};
  g_deadline = std::numeric_limits<double>::infinity();
});

// How long one wait of the blocking fetch lasts at most, so a stop is seen within it.
constexpr double kWaitSlice = 0.05;

}  // namespace

bool WebRequest::WaitFor(double seconds) {
  if (Poll()) return true;
  std::this_thread::sleep_for(std::chrono::duration<double>(std::min(seconds, 0.005)));
  return Poll();
}

void Fetcher::SetLimits(Limits limits) { g_limits = std::move(limits); }

double Fetcher::Now() {
  if (g_limits.clock) return g_limits.clock();
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

bool Fetcher::StopRequested() { return g_limits.stopRequested && g_limits.stopRequested(); }

void Fetcher::StartBudget(double seconds) { g_deadline = Now() + seconds; }

double Fetcher::BudgetLeft() {
  if (std::isinf(g_deadline)) return g_deadline;
  return g_deadline - Now();
}

void Fetcher::InstallWebRequests(std::unique_ptr<WebRequestService> web) { WebSlot() = std::move(web); }

WebRequestService& Fetcher::WebRequests() {
  auto& s = WebSlot();
  if (!s) s = std::make_unique<NoWebRequests>();
  return *s;
}

Fetcher::Response Fetcher::BuildResponseFromError(const WebResult& request) {
  int32_t code = static_cast<int32_t>(request.status);
  const auto& known = Constants::ErrorMessages();
  auto it = known.find(code);
  if (it != known.end()) return Response(code, it->second);
  return Response(code, OrlimoLog::GetFormattedMessage("{0} ({1})", request.error, request.body));
}

void Fetcher::BlockingFetch(const std::string& url, const HTTPResponseDeliverer& deliverer) {
  OrlimoLog::DebugFormat("Fetching url: {0}", url);
  // No host object here: this runs before the first scene and needs none.
  for (int attempt = 0; attempt < Constants::TRIES_BEFORE_ABORTING; ++attempt) {
    if (StopRequested()) return;
    if (BudgetLeft() <= 0) continue;  // nothing left for this attempt: a network error at once
    std::unique_ptr<WebRequest> request = WebRequests().Get(url);
    bool done = false;
    for (;;) {
      double left = BudgetLeft();
      if (left <= 0) break;  // cut: released below, a network error
      if (request->WaitFor(std::min(left, kWaitSlice))) {
        done = true;
        break;
      }
      if (StopRequested()) return;
    }
    if (!done) continue;
    const WebResult& r = request->Result();
    if (r.networkError) continue;  // released at the end of this pass; the next try starts at once
    // Released before delivering, so a throwing deliverer leaves nothing behind.
    Response response = r.httpError() ? BuildResponseFromError(r) : Response(r.body);
    request.reset();
    deliverer(response);
    return;
  }
  deliverer(Response(0, kNetworkError));
}

PolledFetch::PolledFetch(std::string url, Fetcher::HTTPResponseDeliverer deliverer)
    : url_(std::move(url)), deliverer_(std::move(deliverer)) {
  OrlimoLog::DebugFormat("Fetching url: {0}", url_);
}

bool PolledFetch::Poll() {
  if (done_) return true;
  // A network error starts the next attempt in the same call, as the blocking fetch does.
  for (;;) {
    if (!request_) {
      if (attempts_ >= Constants::TRIES_BEFORE_ABORTING) {
        done_ = true;  // before delivering: a throwing deliverer must not be called again
        deliverer_(Fetcher::Response(0, Fetcher::kNetworkError));
        return true;
      }
      ++attempts_;
      if (Fetcher::BudgetLeft() <= 0) continue;  // nothing left for this attempt: a network error
      request_ = Fetcher::WebRequests().Get(url_);
    }
    if (!request_->Poll()) {
      if (Fetcher::BudgetLeft() > 0) return false;
      request_.reset();  // cut: a network error
      continue;
    }
    const WebResult& r = request_->Result();
    if (r.networkError) {
      request_.reset();
      continue;
    }
    Fetcher::Response response = r.httpError() ? Fetcher::BuildResponseFromError(r) : Fetcher::Response(r.body);
    request_.reset();
    done_ = true;
    deliverer_(response);
    return true;
  }
}

void Fetcher::SpawnInstanceIfNeeded() {
  if (instance) return;
  Scene* scene = Scene::Active();
  if (!scene || !scene->IsLive()) return;
  GameObject* go = GameObject::Create(kObjectName);
  instance = go->AddComponent<Fetcher>();
}

bool Fetcher::Fetch(const std::string& url, HTTPResponseDeliverer deliverer) {
  SpawnInstanceIfNeeded();
  if (!instance || !instance->isActiveAndEnabled()) return false;
  StartRoutine(instance.get(), instance->FetchRoutine(url, std::move(deliverer)));
  return true;
}

Routine Fetcher::FetchRoutine(std::string url, HTTPResponseDeliverer deliverer) {
  OrlimoLog::DebugFormat("Fetching url: {0}", url);
  for (int attempt = 0; attempt < Constants::TRIES_BEFORE_ABORTING; ++attempt) {
    std::unique_ptr<WebRequest> request = WebRequests().Get(url);
    WebRequest* pending = request.get();
    co_await WaitUntil([pending] { return pending->Poll(); });
    const WebResult& r = request->Result();
    if (r.networkError) continue;
    Response response = r.httpError() ? BuildResponseFromError(r) : Response(r.body);
    request.reset();
    deliverer(response);
    co_return;
  }
  deliverer(Response(0, kNetworkError));
}

}  // namespace ng
