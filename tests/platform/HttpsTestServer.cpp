/*
 * Serves scripted HTTPS replies on the loopback interface from one background thread. The
 * constructor takes the server key and certificate from a process-wide set, binds a port chosen by
 * the system and starts Run, which accepts one connection at a time and hands it to Serve. Serve
 * does the handshake, parses the request line, records the request, asks the handler for a reply
 * and plays out its mode. The handler and the recorded requests are shared with the test's thread
 * under one mutex, while the stop flag and the connection count are atomics. The destructor raises
 * the flag and joins the thread before it releases the socket and the TLS context.
 */
#include "platform/HttpsTestServer.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <memory>

namespace ng::testing_support {
namespace {

namespace fs = std::filesystem;

// Builds the extension from OpenSSL's textual config syntax. X509_add_ext stores a copy, so the
// local one is freed here.
void AddExt(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  // Values such as "hash" and "keyid:always" are computed from the subject and issuer
  // certificates, so the context must name both.
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
  if (!ext) throw std::runtime_error("test certificate: bad extension");
  X509_add_ext(cert, ext, -1);
  X509_EXTENSION_free(ext);
}

// A null issuer makes a self-signed certificate: it is then its own signer and `key` signs it. The
// caller owns the result.
X509* MakeCert(EVP_PKEY* key, const char* cn, X509* issuer, EVP_PKEY* issuerKey, bool ca, long serial) {
  X509* cert = X509_new();
  // The field counts from zero: 2 means X.509 v3, the version that carries extensions.
  X509_set_version(cert, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert), serial);
  X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert), 7L * 24 * 3600);
  X509_set_pubkey(cert, key);
  X509_NAME* name = X509_get_subject_name(cert);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(cn), -1, -1, 0);
  X509* signer = issuer ? issuer : cert;
  X509_set_issuer_name(cert, X509_get_subject_name(signer));
  if (ca) {
    AddExt(cert, signer, NID_basic_constraints, "critical,CA:TRUE");
    AddExt(cert, signer, NID_key_usage, "critical,keyCertSign,cRLSign");
    // The server certificate's authority key identifier is copied from this one, so a CA must have
    // it before it can act as issuer.
    AddExt(cert, signer, NID_subject_key_identifier, "hash");
  } else {
    AddExt(cert, signer, NID_basic_constraints, "critical,CA:FALSE");
    AddExt(cert, signer, NID_key_usage, "critical,digitalSignature");
    AddExt(cert, signer, NID_ext_key_usage, "serverAuth");
    AddExt(cert, signer, NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost");
    AddExt(cert, signer, NID_authority_key_identifier, "keyid:always");
  }
  // Signing comes last because the signature covers every field and extension set above.
  X509_sign(cert, issuerKey ? issuerKey : key, EVP_sha256());
  return cert;
}

void WritePem(const std::string& path, X509* cert) {
  BIO* bio = BIO_new_file(path.c_str(), "w");
  PEM_write_bio_X509(bio, cert);
  BIO_free(bio);
}

// The test CA, a second unrelated CA, and the server's key and certificate: made once per
// process (key generation is the slow part) and kept until it ends.
struct TestPki {
  std::string dir;
  std::string caFile;
  std::string otherCaFile;
  EVP_PKEY* serverKey = nullptr;
  X509* serverCert = nullptr;

  TestPki() {
    // mkdtemp replaces the X's in place, so the pattern has to be a writable string, which
    // afterwards holds the real folder name.
    std::string pattern = (fs::path(testing::TempDir()) / "https-pki-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    dir = pattern;
    EVP_PKEY* caKey = EVP_EC_gen("P-256");
    X509* ca = MakeCert(caKey, "nailgame test CA", nullptr, nullptr, true, 1);
    EVP_PKEY* otherKey = EVP_EC_gen("P-256");
    X509* other = MakeCert(otherKey, "nailgame other CA", nullptr, nullptr, true, 2);
    serverKey = EVP_EC_gen("P-256");
    serverCert = MakeCert(serverKey, "127.0.0.1", ca, caKey, false, 3);
    caFile = dir + "/ca.pem";
    otherCaFile = dir + "/other-ca.pem";
    WritePem(caFile, ca);
    WritePem(otherCaFile, other);
    // The server certificate already contains the issuer's name and signature, and clients read
    // the CAs from the PEM files, so neither the CA objects nor their keys are needed any longer.
    X509_free(ca);
    X509_free(other);
    EVP_PKEY_free(caKey);
    EVP_PKEY_free(otherKey);
  }
  ~TestPki() {
    X509_free(serverCert);
    EVP_PKEY_free(serverKey);
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
};

TestPki& Pki() {
  static TestPki pki;
  return pki;
}

// Decodes one key or value: "a%20b+c" becomes "a b c". A '%' with fewer than two characters after
// it is copied as it stands.
std::string Decode(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size()) {
      out += static_cast<char>(std::stoi(s.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      out += s[i] == '+' ? ' ' : s[i];
    }
  }
  return out;
}

const char* Reason(int status) {
  switch (status) {
    case 200: return "OK";
    case 400: return "Bad Request";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    default: return "Status";
  }
}

}  // namespace

HttpsTestServer::HttpsTestServer(Handler handler) : handler_(std::move(handler)) {
  std::signal(SIGPIPE, SIG_IGN);  // a client that hangs up mid-write must not end the test run
  TestPki& pki = Pki();
  SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
  SSL_CTX_use_certificate(ctx, pki.serverCert);
  SSL_CTX_use_PrivateKey(ctx, pki.serverKey);
  ctx_ = ctx;

  listenFd_ = socket(AF_INET, SOCK_STREAM, 0);
  int one = 1;
  setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = 0;
  if (bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(listenFd_, 16) != 0)
    ADD_FAILURE() << "test server cannot listen";
  socklen_t len = sizeof addr;
  // Port 0 let the system choose, so the actual number has to be read back before anyone can
  // connect.
  getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len);
  port_ = ntohs(addr.sin_port);
  // Started last, since Run uses the socket and the TLS context at once.
  thread_ = std::thread([this] { Run(); });
}

HttpsTestServer::~HttpsTestServer() {
  stop_ = true;
  thread_.join();
  close(listenFd_);
  SSL_CTX_free(static_cast<SSL_CTX*>(ctx_));
}

// Takes effect from the next request. The handler runs with this mutex held, so it must not itself
// call SetHandler, Requests or Paths on the same server.
void HttpsTestServer::SetHandler(Handler handler) {
  std::lock_guard<std::mutex> lock(mutex_);
  handler_ = std::move(handler);
}

std::vector<HttpsTestServer::Request> HttpsTestServer::Requests() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return requests_;
}

std::vector<std::string> HttpsTestServer::Paths() const {
  std::vector<std::string> out;
  for (const Request& r : Requests()) out.push_back(r.path);
  return out;
}

void HttpsTestServer::Run() {
  while (!stop_) {
    pollfd p{listenFd_, POLLIN, 0};
    // The 20 ms limit lets the loop notice the stop flag when nobody connects.
    if (poll(&p, 1, 20) <= 0) continue;
    int fd = accept(listenFd_, nullptr, nullptr);
    if (fd < 0) continue;
    ++connections_;
    Serve(fd);
    close(fd);
  }
}

void HttpsTestServer::Serve(int fd) {
  // A client that stalls mid-handshake cannot hold the server for long.
  timeval tv{2, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
  SSL* ssl = SSL_new(static_cast<SSL_CTX*>(ctx_));
  SSL_set_fd(ssl, fd);
  if (SSL_accept(ssl) != 1) {  // e.g. the client refused the certificate
    ERR_clear_error();
    SSL_free(ssl);
    return;
  }
  std::string head;
  char buf[4096];
  // The request head may arrive over several reads; it ends at the first blank line. A hang-up or
  // a timeout ends the loop early with whatever came.
  while (head.find("\r\n\r\n") == std::string::npos) {
    int n = SSL_read(ssl, buf, sizeof buf);
    if (n <= 0) break;
    head.append(buf, static_cast<size_t>(n));
  }
  Request req;
  // For "GET /a?x=1 HTTP/1.1" the spaces are at 3 and 10, so the target is the 6 characters
  // "/a?x=1" and the path "/a".
  size_t sp1 = head.find(' ');
  size_t sp2 = sp1 == std::string::npos ? sp1 : head.find(' ', sp1 + 1);
  if (sp2 != std::string::npos) {
    std::string target = head.substr(sp1 + 1, sp2 - sp1 - 1);
    size_t q = target.find('?');
    req.path = target.substr(0, q);
    if (q != std::string::npos) {
      std::string query = target.substr(q + 1);
      size_t start = 0;
      // Empty pairs are skipped, a key without '=' gets an empty value and a repeated key keeps
      // its last one: "a=1&&b" yields a="1" and b="".
      while (start <= query.size()) {
        size_t amp = query.find('&', start);
        std::string pair = query.substr(start, amp == std::string::npos ? std::string::npos : amp - start);
        size_t eq = pair.find('=');
        if (!pair.empty())
          req.query[Decode(pair.substr(0, eq))] = eq == std::string::npos ? "" : Decode(pair.substr(eq + 1));
        if (amp == std::string::npos) break;
        start = amp + 1;
      }
    }
  }
  Reply reply;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    requests_.push_back(req);
    reply = handler_(req);
  }
  if (reply.mode == Mode::Answer) {
    std::string out = "HTTP/1.1 " + std::to_string(reply.status) + " " + Reason(reply.status) +
                      "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(reply.body.size()) +
                      "\r\nConnection: close\r\n\r\n" + reply.body;
    SSL_write(ssl, out.data(), static_cast<int>(out.size()));
    SSL_shutdown(ssl);
  } else if (reply.mode == Mode::Trickle) {
    // At one byte every 20 ms the promised 100000 bytes would take over half an hour, so the
    // client has to give up first.
    std::string header = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 100000\r\n\r\n";
    bool open = SSL_write(ssl, header.data(), static_cast<int>(header.size())) > 0;
    while (open && !stop_) {
      pollfd p{fd, POLLIN, 0};
      if (poll(&p, 1, 20) > 0) break;  // the client hung up (or spoke): stop
      open = SSL_write(ssl, " ", 1) > 0;
    }
  } else if (reply.mode == Mode::Silent) {
    // Hold the connection, saying nothing, until the client hangs up.
    while (!stop_) {
      pollfd p{fd, POLLIN, 0};
      if (poll(&p, 1, 20) <= 0) continue;
      // Readable can mean data as well as a hang-up; data is discarded and the wait goes on.
      if (SSL_read(ssl, buf, sizeof buf) <= 0) break;
    }
  }
  // Drop matches no branch and comes straight here, so the client gets neither a reply nor a TLS
  // close notification.
  ERR_clear_error();
  SSL_free(ssl);
}

const std::string& HttpsTestServer::CaFile() { return Pki().caFile; }
const std::string& HttpsTestServer::OtherCaFile() { return Pki().otherCaFile; }

int HttpsTestServer::ClosedPort() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  close(fd);  // bound, never listened: connections are refused
  return ntohs(addr.sin_port);
}

}  // namespace ng::testing_support
