#include "platform/CurlWebRequests.h"

#include <curl/curl.h>
#include <algorithm>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

namespace ng {
namespace {

// A configuration answer is a few hundred bytes; anything far larger is not one.
constexpr size_t kMaxBody = 1 << 20;

void InitCurlOnce() {
  static const bool done = [] {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    return true;
  }();
  (void)done;
}

class CurlRequest final : public WebRequest {
 public:
  CurlRequest(const std::string& url, const CurlWebRequests::Options& options) : caFile_(options.extraCaFile) {
    errorText_[0] = '\0';
    easy_ = curl_easy_init();
    multi_ = curl_multi_init();
    if (!easy_ || !multi_) {
      Finish(true, "the web request facility could not start a request");
      return;
    }
    curl_easy_setopt(easy_, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy_, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(easy_, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(easy_, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(easy_, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy_, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy_, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(easy_, CURLOPT_TIMEOUT_MS, options.timeoutMs);
    curl_easy_setopt(easy_, CURLOPT_CONNECTTIMEOUT_MS, options.timeoutMs);
    curl_easy_setopt(easy_, CURLOPT_ERRORBUFFER, errorText_);
    curl_easy_setopt(easy_, CURLOPT_WRITEFUNCTION, &CurlRequest::OnBody);
    curl_easy_setopt(easy_, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(easy_, CURLOPT_HEADERFUNCTION, &CurlRequest::OnHeader);
    curl_easy_setopt(easy_, CURLOPT_HEADERDATA, this);
    if (!caFile_.empty()) {
      curl_easy_setopt(easy_, CURLOPT_SSL_CTX_FUNCTION, &CurlRequest::OnSslContext);
      curl_easy_setopt(easy_, CURLOPT_SSL_CTX_DATA, this);
    }
    if (curl_multi_add_handle(multi_, easy_) != CURLM_OK) {
      Finish(true, "the web request facility could not start a request");
      return;
    }
    added_ = true;
  }

  ~CurlRequest() override {
    if (added_) curl_multi_remove_handle(multi_, easy_);
    if (easy_) curl_easy_cleanup(easy_);
    if (multi_) curl_multi_cleanup(multi_);
  }

  bool Poll() override {
    if (done_) return true;
    int running = 0;
    if (curl_multi_perform(multi_, &running) != CURLM_OK) {
      Finish(true, "the web request facility failed");
      return true;
    }
    int queued = 0;
    while (CURLMsg* msg = curl_multi_info_read(multi_, &queued)) {
      if (msg->msg == CURLMSG_DONE && msg->easy_handle == easy_) Complete(msg->data.result);
    }
    return done_;
  }

  void Wait() override {
    while (!Poll()) curl_multi_poll(multi_, nullptr, 0, 100, nullptr);
  }

  bool WaitFor(double seconds) override {
    if (Poll()) return true;
    int ms = static_cast<int>(std::clamp(seconds * 1000.0, 1.0, 1000.0));
    curl_multi_poll(multi_, nullptr, 0, ms, nullptr);
    return Poll();
  }

  const WebResult& Result() const override { return result_; }

 private:
  static size_t OnBody(char* data, size_t size, size_t count, void* self) {
    auto* r = static_cast<CurlRequest*>(self);
    size_t n = size * count;
    if (r->result_.body.size() + n > kMaxBody) return 0;  // ends the transfer as an error
    r->result_.body.append(data, n);
    return n;
  }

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
    auto* r = static_cast<CurlRequest*>(self);
    X509_STORE* store = SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(sslContext));
    BIO* bio = BIO_new_file(r->caFile_.c_str(), "r");
    if (!bio) return CURLE_SSL_CACERT_BADFILE;
    int added = 0;
    while (X509* cert = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr)) {
      if (X509_STORE_add_cert(store, cert) == 1) ++added;
      X509_free(cert);
    }
    BIO_free(bio);
    return added > 0 ? CURLE_OK : CURLE_SSL_CACERT_BADFILE;
  }

  void Complete(CURLcode code) {
    if (code != CURLE_OK) {
      std::string why = curl_easy_strerror(code);
      if (errorText_[0] != '\0') why += std::string(": ") + errorText_;
      result_.body.clear();
      Finish(true, why);
      return;
    }
    long status = 0;
    curl_easy_getinfo(easy_, CURLINFO_RESPONSE_CODE, &status);
    result_.status = status;
    result_.error = status >= 400 ? (statusLine_.empty() ? "HTTP/1.1 " + std::to_string(status) : statusLine_) : "";
    done_ = true;
  }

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
  char errorText_[CURL_ERROR_SIZE];
  WebResult result_;
};

}  // namespace

CurlWebRequests::CurlWebRequests() : CurlWebRequests(Options{}) {}

CurlWebRequests::CurlWebRequests(Options options) : options_(std::move(options)) { InitCurlOnce(); }

CurlWebRequests::~CurlWebRequests() = default;

std::unique_ptr<WebRequest> CurlWebRequests::Get(const std::string& url) {
  return std::make_unique<CurlRequest>(url, options_);
}

}  // namespace ng
