/*
 * Runs HTTPS GETs through libcurl, whose functions are looked up at run time and kept in one table
 * shared by the whole process. Each request owns an easy handle and a multi handle of its own, and
 * the transfer moves only while its owner calls Poll, Wait or WaitFor. During those calls libcurl
 * hands body, headers and TLS context to the static callbacks, which reach the request through a
 * stored pointer. Success and failure both end in a filled result with the done flag set, so
 * failures are read from the result, not thrown.
 */
#include "platform/CurlWebRequests.h"

#include <curl/curl.h>
#include <dlfcn.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <algorithm>
#include <string>

namespace ng {
namespace {

// A configuration answer is a few hundred bytes; anything far larger is not one.
constexpr size_t kMaxBody = 1 << 20;

// libcurl, and the few OpenSSL calls made in its callback, are loaded with the first request: a
// launch without a configuration host never makes one, and the thirty libraries they pull in
// (every one bound at load) cost each launch about 10 ms before main.
struct CurlLibrary {
  // True only once every pointer below is resolved and global_init has been called; until then
  // error holds the reason and the pointers must not be called.
  bool loaded = false;
  std::string error;
  decltype(&curl_global_init) global_init = nullptr;
  decltype(&curl_easy_init) easy_init = nullptr;
  decltype(&curl_easy_setopt) easy_setopt = nullptr;
  decltype(&curl_easy_getinfo) easy_getinfo = nullptr;
  decltype(&curl_easy_strerror) easy_strerror = nullptr;
  decltype(&curl_easy_cleanup) easy_cleanup = nullptr;
  decltype(&curl_multi_init) multi_init = nullptr;
  decltype(&curl_multi_add_handle) multi_add_handle = nullptr;
  decltype(&curl_multi_remove_handle) multi_remove_handle = nullptr;
  decltype(&curl_multi_perform) multi_perform = nullptr;
  decltype(&curl_multi_info_read) multi_info_read = nullptr;
  decltype(&curl_multi_poll) multi_poll = nullptr;
  decltype(&curl_multi_cleanup) multi_cleanup = nullptr;
  decltype(&SSL_CTX_get_cert_store) ssl_ctx_get_cert_store = nullptr;
  decltype(&BIO_new_file) bio_new_file = nullptr;
  decltype(&BIO_free) bio_free = nullptr;
  decltype(&PEM_read_bio_X509) pem_read_bio_x509 = nullptr;
  decltype(&X509_STORE_add_cert) x509_store_add_cert = nullptr;
  decltype(&X509_free) x509_free = nullptr;
};

// F is deduced from the table's field, so the cast gives the symbol the type its header declares.
// Only the first missing name is kept in error.
template <typename F>
bool Find(void* library, const char* name, F& out, std::string& error) {
  out = reinterpret_cast<F>(dlsym(library, name));
  if (!out && error.empty()) error = std::string("no ") + name + " in the HTTPS libraries";
  return out != nullptr;
}

CurlLibrary LoadCurl() {
  CurlLibrary c;
  // The libraries stay loaded for the process (never closed): requests may run until exit.
  void* curl = dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
  // The OpenSSL the headers came from (libcurl itself was built against it).
  const std::string major = std::to_string(OPENSSL_VERSION_MAJOR);
  // Each load depends on the one before, so the single null check on crypto covers all three, and
  // dlerror still describes the one that failed. With major version 3 the names are libssl.so.3
  // and libcrypto.so.3.
  void* ssl = curl ? dlopen(("libssl.so." + major).c_str(), RTLD_NOW | RTLD_LOCAL) : nullptr;
  void* crypto = ssl ? dlopen(("libcrypto.so." + major).c_str(), RTLD_NOW | RTLD_LOCAL) : nullptr;
  if (!crypto) {
    const char* why = dlerror();
    c.error = std::string("the HTTPS library could not be loaded") + (why ? std::string(": ") + why : "");
    return c;
  }
  std::string& e = c.error;
  // The single & makes every lookup run, where && would stop at the first miss.
  bool ok =
      Find(curl, "curl_global_init", c.global_init, e) & Find(curl, "curl_easy_init", c.easy_init, e) &
      Find(curl, "curl_easy_setopt", c.easy_setopt, e) & Find(curl, "curl_easy_getinfo", c.easy_getinfo, e) &
      Find(curl, "curl_easy_strerror", c.easy_strerror, e) & Find(curl, "curl_easy_cleanup", c.easy_cleanup, e) &
      Find(curl, "curl_multi_init", c.multi_init, e) & Find(curl, "curl_multi_add_handle", c.multi_add_handle, e) &
      Find(curl, "curl_multi_remove_handle", c.multi_remove_handle, e) &
      Find(curl, "curl_multi_perform", c.multi_perform, e) & Find(curl, "curl_multi_info_read", c.multi_info_read, e) &
      Find(curl, "curl_multi_poll", c.multi_poll, e) & Find(curl, "curl_multi_cleanup", c.multi_cleanup, e) &
      Find(ssl, "SSL_CTX_get_cert_store", c.ssl_ctx_get_cert_store, e) &
      Find(crypto, "BIO_new_file", c.bio_new_file, e) & Find(crypto, "BIO_free", c.bio_free, e) &
      Find(crypto, "PEM_read_bio_X509", c.pem_read_bio_x509, e) &
      Find(crypto, "X509_STORE_add_cert", c.x509_store_add_cert, e) & Find(crypto, "X509_free", c.x509_free, e);
  if (!ok) return c;
  c.global_init(CURL_GLOBAL_DEFAULT);
  c.loaded = true;
  return c;
}

// Loaded once, on the first use, from whichever thread comes first.
const CurlLibrary& Curl() {
  // A function-local static is initialised once even when threads race for it. A failed load is
  // kept too, so later requests report the same error without trying again.
  static const CurlLibrary library = LoadCurl();
  return library;
}

class CurlRequest final : public WebRequest {
 public:
  CurlRequest(const std::string& url, const CurlWebRequests::Options& options) : caFile_(options.extraCaFile) {
    // libcurl may leave the buffer untouched on failure, and Complete reads it, so it must start
    // as an empty string.
    errorText_[0] = '\0';
    const CurlLibrary& c = Curl();
    if (!c.loaded) {
      // Finishing here sets done_, so Poll returns before it would touch the null handles.
      Finish(true, c.error);
      return;
    }
    easy_ = c.easy_init();
    multi_ = c.multi_init();
    if (!easy_ || !multi_) {
      Finish(true, "the web request facility could not start a request");
      return;
    }
    // libcurl copies string options, so url need not outlive this call. The error buffer and the
    // callback pointers below are kept as given, so the request must stay at one address while the
    // handle lives.
    c.easy_setopt(easy_, CURLOPT_URL, url.c_str());
    c.easy_setopt(easy_, CURLOPT_PROTOCOLS_STR, "https");
    c.easy_setopt(easy_, CURLOPT_HTTPGET, 1L);
    c.easy_setopt(easy_, CURLOPT_FOLLOWLOCATION, 0L);
    c.easy_setopt(easy_, CURLOPT_NOSIGNAL, 1L);
    c.easy_setopt(easy_, CURLOPT_SSL_VERIFYPEER, 1L);
    c.easy_setopt(easy_, CURLOPT_SSL_VERIFYHOST, 2L);
    c.easy_setopt(easy_, CURLOPT_TIMEOUT_MS, options.timeoutMs);
    c.easy_setopt(easy_, CURLOPT_CONNECTTIMEOUT_MS, options.timeoutMs);
    c.easy_setopt(easy_, CURLOPT_ERRORBUFFER, errorText_);
    c.easy_setopt(easy_, CURLOPT_WRITEFUNCTION, &CurlRequest::OnBody);
    c.easy_setopt(easy_, CURLOPT_WRITEDATA, this);
    c.easy_setopt(easy_, CURLOPT_HEADERFUNCTION, &CurlRequest::OnHeader);
    c.easy_setopt(easy_, CURLOPT_HEADERDATA, this);
    if (!caFile_.empty()) {
      c.easy_setopt(easy_, CURLOPT_SSL_CTX_FUNCTION, &CurlRequest::OnSslContext);
      c.easy_setopt(easy_, CURLOPT_SSL_CTX_DATA, this);
    }
    if (c.multi_add_handle(multi_, easy_) != CURLM_OK) {
      Finish(true, "the web request facility could not start a request");
      return;
    }
    added_ = true;
  }

  ~CurlRequest() override {
    const CurlLibrary& c = Curl();
    // The easy handle has to leave the multi handle before either is cleaned up. Destroying an
    // unfinished request abandons its transfer.
    if (added_) c.multi_remove_handle(multi_, easy_);
    if (easy_) c.easy_cleanup(easy_);
    if (multi_) c.multi_cleanup(multi_);
  }

  // Does the work that is ready without waiting for the network, then reads libcurl's finished
  // messages; Complete sets done_ from there. Once done, further calls change nothing.
  bool Poll() override {
    if (done_) return true;
    int running = 0;
    if (Curl().multi_perform(multi_, &running) != CURLM_OK) {
      Finish(true, "the web request facility failed");
      return true;
    }
    int queued = 0;
    while (CURLMsg* msg = Curl().multi_info_read(multi_, &queued)) {
      if (msg->msg == CURLMSG_DONE && msg->easy_handle == easy_) Complete(msg->data.result);
    }
    return done_;
  }

  // Sleeps up to 100 ms at a time, waking sooner on socket activity. It ends because a positive
  // timeoutMs makes libcurl finish the transfer with an error.
  void Wait() override {
    while (!Poll()) Curl().multi_poll(multi_, nullptr, 0, 100, nullptr);
  }

  bool WaitFor(double seconds) override {
    if (Poll()) return true;
    // 0.25 s gives 250 ms, zero or less gives 1 ms, and 5 s is cut to 1000 ms. False therefore
    // means "not finished yet", not that the full time has passed.
    int ms = static_cast<int>(std::clamp(seconds * 1000.0, 1.0, 1000.0));
    Curl().multi_poll(multi_, nullptr, 0, ms, nullptr);
    return Poll();
  }

  const WebResult& Result() const override { return result_; }

 private:
  // Body data arrives in pieces of any size. With 1,048,000 bytes held, a piece of 1,000 would
  // pass the limit of 1,048,576, so it is refused and Complete then reports a network error.
  static size_t OnBody(char* data, size_t size, size_t count, void* self) {
    auto* r = static_cast<CurlRequest*>(self);
    size_t n = size * count;
    if (r->result_.body.size() + n > kMaxBody) return 0;  // ends the transfer as an error
    r->result_.body.append(data, n);
    return n;
  }

  // libcurl passes one header line per call, without a terminating null, so the length must be
  // used. Returning anything but n would abort the transfer.
  static size_t OnHeader(char* data, size_t size, size_t count, void* self) {
    auto* r = static_cast<CurlRequest*>(self);
    size_t n = size * count;
    std::string line(data, n);
    if (line.rfind("HTTP/", 0) == 0) {
      while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
      r->statusLine_ = line;  // the last one wins (after a 100 Continue)
    }
    return n;
  }

  // Adds the extra CA file's certificates to the ones the library already trusts.
  static CURLcode OnSslContext(CURL*, void* sslContext, void* self) {
    // Runs while the connection is being set up, after the constructor has returned, which is why
    // the request keeps its own copy of the file path.
    auto* r = static_cast<CurlRequest*>(self);
    const CurlLibrary& c = Curl();
    X509_STORE* store = c.ssl_ctx_get_cert_store(static_cast<SSL_CTX*>(sslContext));
    BIO* bio = c.bio_new_file(r->caFile_.c_str(), "r");
    if (!bio) return CURLE_SSL_CACERT_BADFILE;
    int added = 0;
    // Reads one certificate after another until none can be read, so a bundle of several works.
    while (X509* cert = c.pem_read_bio_x509(bio, nullptr, nullptr, nullptr)) {
      if (c.x509_store_add_cert(store, cert) == 1) ++added;
      // The store takes its own reference, so this one is released whether or not the add
      // succeeded.
      c.x509_free(cert);
    }
    c.bio_free(bio);
    // A file that yields no certificate fails the connection instead of quietly falling back to
    // the system's list.
    return added > 0 ? CURLE_OK : CURLE_SSL_CACERT_BADFILE;
  }

  void Complete(CURLcode code) {
    if (code != CURLE_OK) {
      std::string why = Curl().easy_strerror(code);
      if (errorText_[0] != '\0') why += std::string(": ") + errorText_;
      // Part of the body may have arrived before the failure; it is dropped so a cut-off answer
      // can't be taken for a whole one.
      result_.body.clear();
      Finish(true, why);
      return;
    }
    long status = 0;
    Curl().easy_getinfo(easy_, CURLINFO_RESPONSE_CODE, &status);
    result_.status = status;
    // An HTTP error status is still an answer: the body is kept and networkError is not set here.
    // A 404 puts the server's status line in error, or "HTTP/1.1 404" if none was seen; a 302
    // leaves error empty.
    result_.error = status >= 400 ? (statusLine_.empty() ? "HTTP/1.1 " + std::to_string(status) : statusLine_) : "";
    done_ = true;
  }

  // Only records the outcome; the handles stay open until the destructor, so it can be called at
  // any stage, the constructor included.
  void Finish(bool networkError, std::string why) {
    result_.networkError = networkError;
    result_.error = std::move(why);
    done_ = true;
  }

  CURL* easy_ = nullptr;
  CURLM* multi_ = nullptr;
  bool added_ = false;
  bool done_ = false;
  std::string caFile_;
  std::string statusLine_;
  // libcurl writes here during a transfer. The destructor's body cleans up the easy handle before
  // the members go away.
  char errorText_[CURL_ERROR_SIZE];
  WebResult result_;
};

}  // namespace

CurlWebRequests::CurlWebRequests() : CurlWebRequests(Options{}) {}

CurlWebRequests::CurlWebRequests(Options options) : options_(std::move(options)) {}

CurlWebRequests::~CurlWebRequests() = default;

// Never returns null: a request that could not start comes back already done, with its error set.
// The first call also pays for loading the libraries.
std::unique_ptr<WebRequest> CurlWebRequests::Get(const std::string& url) {
  return std::make_unique<CurlRequest>(url, options_);
}

}  // namespace ng
