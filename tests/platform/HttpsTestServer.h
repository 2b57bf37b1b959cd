// HttpsTestServer: a real HTTPS server on 127.0.0.1 for the tests of the web requests and the
// launch. It listens on a free port and answers each connection on its own thread, one at a
// time, with a certificate signed by a test CA it makes itself (once per process); clients
// trust that CA through CaFile().
//
//   HttpsTestServer server([](const HttpsTestServer::Request& r) {
//     return HttpsTestServer::Reply{200, R"({"res":{"s_id":"12"}})"};
//   });
//   settings.configHost = server.Host();  settings.configCaFile = HttpsTestServer::CaFile();
//
// Reply modes: Answer (status and body), Drop (reads the request, closes without a word),
// Silent (reads the request, then never answers until the client gives up) and Trickle (the
// status line and headers of a long body, then one byte of it every 20 ms until the client
// gives up). Every accepted
// connection counts as an attempt, also one whose handshake the client refused.
#pragma once
#include <atomic>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>
#include "support/TempFolder.h"

namespace ng::testing_support {

class HttpsTestServer {
 public:
  enum class Mode { Answer, Drop, Silent, Trickle };
  struct Reply {
    int status = 200;
    std::string body;
    Mode mode = Mode::Answer;
  };
  struct Request {
    std::string path;                          // "/olappfirsttime"
    std::map<std::string, std::string> query;  // decoded values
  };
  using Handler = std::function<Reply(const Request&)>;

  explicit HttpsTestServer(Handler handler);
  ~HttpsTestServer();
  HttpsTestServer(const HttpsTestServer&) = delete;
  HttpsTestServer& operator=(const HttpsTestServer&) = delete;

  int Port() const { return port_; }
  std::string Host() const { return "127.0.0.1:" + std::to_string(port_); }
  void SetHandler(Handler handler);

  std::vector<Request> Requests() const;  // every request read, in order
  std::vector<std::string> Paths() const;
  int Connections() const { return connections_.load(); }

  // PEM file of the CA that signed the server's certificate, and of a CA that did not.
  static const std::string& CaFile();
  static const std::string& OtherCaFile();
  // A port on 127.0.0.1 where nothing listens.
  static int ClosedPort();

 private:
  void Run();
  void Serve(int fd);

  Handler handler_;
  mutable std::mutex mutex_;
  std::vector<Request> requests_;
  std::atomic<int> connections_{0};
  std::atomic<bool> stop_{false};
  int listenFd_ = -1;
  int port_ = 0;
  void* ctx_ = nullptr;  // SSL_CTX
  std::thread thread_;
};

// The launch tests' folders.
using ScratchFolder = TempFolder;

}  // namespace ng::testing_support
