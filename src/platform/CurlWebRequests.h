// CurlWebRequests: the desktop's web request facility for the publisher SDK: HTTPS GETs
// through libcurl.
//
//   Fetcher::InstallWebRequests(std::make_unique<CurlWebRequests>(
//       CurlWebRequests::Options{.extraCaFile = settings.GetConfigCaFile()}));
//
// Certificates are always checked (peer and host name). `extraCaFile` adds the certificates of
// one PEM file to the system's trusted ones (a file that cannot be loaded fails every attempt).
// One attempt is bounded by `timeoutMs` from start to end, connection and transfer together,
// so a server that accepts and never answers, or trickles bytes, cannot hold the caller; a
// time-out, like every failure without an HTTP answer, is a network error. Only https URLs are
// fetched; redirects are not followed.
#pragma once
#include <memory>
#include <string>

#include "tuning/LaunchServices.h"

namespace ng {

class CurlWebRequests final : public WebRequestService {
 public:
  struct Options {
    std::string extraCaFile;  // empty: the system's CAs only
    long timeoutMs = 5000;    // the whole attempt
  };

  CurlWebRequests();
  explicit CurlWebRequests(Options options);
  ~CurlWebRequests() override;

  std::unique_ptr<WebRequest> Get(const std::string& url) override;
  const Options& options() const { return options_; }

 private:
  Options options_;
};

}  // namespace ng
