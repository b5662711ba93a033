#include "http_client.h"

#include <winsock2.h>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

namespace larkspan::win32 {
namespace {

// A plain-http server on the loopback, one connection at a time, answering by path.
class LoopbackServer {
 public:
  LoopbackServer() {
    WSADATA data;
    ::WSAStartup(MAKEWORD(2, 2), &data);
    listener_ = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listener_, reinterpret_cast<sockaddr*>(&at), sizeof at);
    ::listen(listener_, 8);
    int length = sizeof at;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&at), &length);
    port_ = ntohs(at.sin_port);
    thread_ = std::thread([this] { serve(); });
  }
  ~LoopbackServer() {
    ::closesocket(listener_);
    thread_.join();
    ::WSACleanup();
  }
  std::string url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }
  std::vector<std::string> requests() {
    std::lock_guard lock(mutex_);
    return requests_;
  }

 private:
  void serve() {
    for (;;) {
      SOCKET client = ::accept(listener_, nullptr, nullptr);
      if (client == INVALID_SOCKET) return;
      std::string request;
      char buffer[4096];
      while (request.find("\r\n\r\n") == std::string::npos) {
        const int n = ::recv(client, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        request.append(buffer, static_cast<std::size_t>(n));
      }
      const std::string path = request.substr(4, request.find(' ', 4) - 4);
      {
        std::lock_guard lock(mutex_);
        const auto agent = request.find("User-Agent: ");
        requests_.push_back(path + " " +
                            (agent == std::string::npos
                                 ? ""
                                 : request.substr(agent + 12, request.find("\r\n", agent) - agent - 12)) +
                            (request.find("Cookie") == std::string::npos ? "" : " +cookie"));
      }
      respond(client, path);
      ::closesocket(client);
    }
  }
  static void send_all(SOCKET s, const std::string& text) {
    std::size_t sent = 0;
    while (sent < text.size()) {
      const int n = ::send(s, text.data() + sent, static_cast<int>(text.size() - sent), 0);
      if (n <= 0) return;
      sent += static_cast<std::size_t>(n);
    }
  }
  static std::string reply(int status, const std::string& body, const std::string& extra = "") {
    return "HTTP/1.1 " + std::to_string(status) + " X\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\nConnection: close\r\nSet-Cookie: track=1\r\n" + extra + "\r\n" + body;
  }
  void respond(SOCKET client, const std::string& path) {
    if (path == "/downloads/clipboard.json") return send_all(client, reply(200, R"({"version":"0.3"})"));
    if (path == "/missing") return send_all(client, reply(404, "nope"));
    if (path == "/big") return send_all(client, reply(200, std::string(3000, 'x')));
    if (path == "/stall") {
      send_all(client, "HTTP/1.1 200 OK\r\nContent-Length: 100\r\nConnection: close\r\n\r\nstart");
      std::this_thread::sleep_for(std::chrono::milliseconds(1000));
      // The rest arrives after the limit: without it the request would succeed.
      return send_all(client, std::string(95, 'y'));
    }
    if (path.rfind("/hop/", 0) == 0) {
      const int left = std::stoi(path.substr(5));
      if (left == 0) return send_all(client, reply(200, "arrived"));
      return send_all(client, reply(302, "", "Location: /hop/" + std::to_string(left - 1) + "\r\n"));
    }
    if (path == "/to-https") {
      return send_all(client, reply(302, "", "Location: https://127.0.0.1:1/x\r\n"));
    }
    send_all(client, reply(500, ""));
  }

  SOCKET listener_;
  int port_ = 0;
  std::thread thread_;
  std::mutex mutex_;
  std::vector<std::string> requests_;
};

HttpRequest request_for(const std::string& url) {
  HttpRequest r;
  r.url = url;
  r.user_agent = "VantorelClipboard/0.2.0";
  return r;
}

TEST(ResolveLocation, FollowsEveryFormOfLocation) {
  const std::string base = "https://example.com:8443/downloads/clipboard.json?x=1";
  EXPECT_EQ(resolve_location(base, "https://other.example/v.json"), "https://other.example/v.json");
  EXPECT_EQ(resolve_location(base, "//cdn.example/v.json"), "https://cdn.example/v.json");
  EXPECT_EQ(resolve_location(base, "/v2/clipboard.json"), "https://example.com:8443/v2/clipboard.json");
  EXPECT_EQ(resolve_location(base, "latest.json"), "https://example.com:8443/downloads/latest.json");
  EXPECT_EQ(resolve_location(base, "file:///C:/secret"), std::nullopt);
  EXPECT_EQ(resolve_location(base, ""), std::nullopt);
}

TEST(WinHttpClient, GetsTheBodyWithTheUserAgentAndNoCookies) {
  LoopbackServer server;
  WinHttpClient client;
  client.allow_plain_http_for_tests();
  auto response = client.get(request_for(server.url("/downloads/clipboard.json")));
  ASSERT_TRUE(response) << response.error().message;
  EXPECT_EQ(response->status, 200);
  EXPECT_EQ(response->body, R"({"version":"0.3"})");

  auto missing = client.get(request_for(server.url("/missing")));
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->status, 404);
  // The cookie the server set is not sent back.
  EXPECT_EQ(server.requests(), (std::vector<std::string>{"/downloads/clipboard.json VantorelClipboard/0.2.0",
                                                         "/missing VantorelClipboard/0.2.0"}));
}

TEST(WinHttpClient, FollowsFiveRedirectsAndNoMore) {
  LoopbackServer server;
  WinHttpClient client;
  client.allow_plain_http_for_tests();
  auto five = client.get(request_for(server.url("/hop/5")));
  ASSERT_TRUE(five) << five.error().message;
  EXPECT_EQ(five->body, "arrived");
  EXPECT_FALSE(client.get(request_for(server.url("/hop/6"))));
  // Five hops after the first request, then the sixth is refused unasked; no hop sent
  // back the cookie the server set.
  const auto requests = server.requests();
  EXPECT_EQ(requests.size(), 6u + 6u);
  for (const auto& r : requests) EXPECT_EQ(r.find("+cookie"), std::string::npos) << r;
}

TEST(WinHttpClient, RefusesPlainHttpLongBodiesAndSlowServers) {
  LoopbackServer server;
  WinHttpClient strict;
  EXPECT_FALSE(strict.get(request_for(server.url("/downloads/clipboard.json"))));
  EXPECT_TRUE(server.requests().empty());  // refused before connecting

  WinHttpClient client;
  client.allow_plain_http_for_tests();
  auto big = request_for(server.url("/big"));
  big.max_body_bytes = 2000;
  EXPECT_FALSE(client.get(big));

  auto slow = request_for(server.url("/stall"));
  slow.total_limit = std::chrono::milliseconds(300);
  EXPECT_FALSE(client.get(slow));
  slow.total_limit = std::chrono::milliseconds(12000);
  auto patient = client.get(slow);
  ASSERT_TRUE(patient) << patient.error().message;
  EXPECT_EQ(patient->body, "start" + std::string(95, 'y'));
}

}  // namespace
}  // namespace larkspan::win32
