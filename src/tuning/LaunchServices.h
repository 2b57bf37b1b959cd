// LaunchServices: the two platform doors the publisher SDK's launch goes through: a web
// request facility (HTTPS GET) and the device's advertising identifier. The platform
// implements them (src/platform/CurlWebRequests.h, DesktopAdvertisingId.h); the SDK only
// sees these interfaces.
//
//   std::unique_ptr<WebRequest> r = web.Get(url);
//   r->Wait();                          // or: while (!r->Poll()) ... one frame at a time
//   if (r->Result().networkError) ...   // no HTTP answer at all
#pragma once
#include <functional>
#include <memory>
#include <string>

namespace ng {

struct WebResult {
  bool networkError = false;  // no HTTP answer (refused, time-out, certificate refused, ...)
  long status = 0;            // the HTTP status when there was an answer
  std::string body;           // the response body
  std::string error;  // network error: why; HTTP error: the status line, e.g. "HTTP/1.1 500 Internal Server Error"
  bool httpError() const { return !networkError && status >= 400; }
};

// One GET in flight. Destroying it cancels and releases it.
class WebRequest {
 public:
  virtual ~WebRequest() = default;
  // Moves the request on without blocking; true once it is done.
  virtual bool Poll() = 0;
  // Blocks until the request is done.
  virtual void Wait() = 0;
  // Blocks until the request is done or about `seconds` have passed; true once it is done.
  // The default polls once, naps a little and polls again; a facility with a real wait
  // (libcurl's) overrides it.
  virtual bool WaitFor(double seconds);
  // Valid once done.
  virtual const WebResult& Result() const = 0;
};

class WebRequestService {
 public:
  virtual ~WebRequestService() = default;
  // Starts a GET without body or extra headers.
  virtual std::unique_ptr<WebRequest> Get(const std::string& url) = 0;
};

class AdvertisingIdSource {
 public:
  // adId empty: the platform has none to give.
  using Answer = std::function<void(const std::string& adId, bool trackingEnabled, const std::string& msgError)>;
  virtual ~AdvertisingIdSource() = default;
  // Asks for the identifier; the answer comes later, on the main thread, through `answer`.
  // False: the platform cannot supply one, said at once (and `answer` is never called).
  virtual bool Request(Answer answer) = 0;
};

}  // namespace ng
