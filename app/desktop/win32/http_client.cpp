#include "http_client.h"

#include <windows.h>
#include <winhttp.h>

#include <algorithm>
#include <cctype>
#include <chrono>

#include "system_error.h"
#include "text.h"

namespace larkspan::win32 {
namespace {

using Clock = std::chrono::steady_clock;

// A WinHTTP session, connection or request, closed with WinHttpCloseHandle.
class Internet {
 public:
  explicit Internet(HINTERNET handle) : handle_(handle) {}
  ~Internet() {
    if (handle_ != nullptr) ::WinHttpCloseHandle(handle_);
  }
  Internet(const Internet&) = delete;
  Internet& operator=(const Internet&) = delete;
  HINTERNET get() const { return handle_; }
  explicit operator bool() const { return handle_ != nullptr; }

 private:
  HINTERNET handle_;
};

struct Address {
  bool https = false;
  std::wstring host;
  INTERNET_PORT port = 0;
  std::wstring path;  // path and query
};

std::optional<Address> crack(const std::string& url) {
  const std::wstring wide = widen(url);
  URL_COMPONENTS parts{};
  parts.dwStructSize = sizeof parts;
  parts.dwHostNameLength = static_cast<DWORD>(-1);
  parts.dwUrlPathLength = static_cast<DWORD>(-1);
  parts.dwExtraInfoLength = static_cast<DWORD>(-1);
  parts.dwSchemeLength = static_cast<DWORD>(-1);
  if (wide.empty() || !::WinHttpCrackUrl(wide.c_str(), static_cast<DWORD>(wide.size()), 0, &parts))
    return std::nullopt;
  Address address;
  address.https = parts.nScheme == INTERNET_SCHEME_HTTPS;
  if (!address.https && parts.nScheme != INTERNET_SCHEME_HTTP) return std::nullopt;
  address.host.assign(parts.lpszHostName, parts.dwHostNameLength);
  address.port = parts.nPort;
  address.path.assign(parts.lpszUrlPath, parts.dwUrlPathLength);
  // The fragment never goes to the server.
  std::wstring extra(parts.lpszExtraInfo, parts.dwExtraInfoLength);
  extra = extra.substr(0, extra.find(L'#'));
  address.path += extra;
  if (address.path.empty()) address.path = L"/";
  if (address.host.empty()) return std::nullopt;
  return address;
}

Error failure(const char* what) { return Error{std::string(what) + ": " + last_error_message()}; }

std::optional<std::wstring> header(HINTERNET request, DWORD which) {
  DWORD bytes = 0;
  ::WinHttpQueryHeaders(request, which, WINHTTP_HEADER_NAME_BY_INDEX, nullptr, &bytes,
                        WINHTTP_NO_HEADER_INDEX);
  if (::GetLastError() != ERROR_INSUFFICIENT_BUFFER || bytes == 0) return std::nullopt;
  std::wstring value(bytes / sizeof(wchar_t), L'\0');
  if (!::WinHttpQueryHeaders(request, which, WINHTTP_HEADER_NAME_BY_INDEX, value.data(), &bytes,
                             WINHTTP_NO_HEADER_INDEX)) {
    return std::nullopt;
  }
  value.resize(bytes / sizeof(wchar_t));
  return value;
}

bool is_redirect(DWORD status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

}  // namespace

std::optional<std::string> resolve_location(std::string_view base, std::string_view location) {
  if (location.empty()) return std::nullopt;
  const auto scheme_end = base.find("://");
  if (scheme_end == std::string_view::npos) return std::nullopt;
  const auto authority_end = std::min(base.find_first_of("/?#", scheme_end + 3), base.size());
  auto lower = [](std::string_view s) {
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
  };
  if (const auto colon = location.find(':');
      colon != std::string_view::npos && location.find_first_of("/?#") > colon) {
    const std::string scheme = lower(location.substr(0, colon));
    if (scheme == "http" || scheme == "https") return std::string(location);
    return std::nullopt;  // no other scheme is followed
  }
  if (location.substr(0, 2) == "//")
    return std::string(base.substr(0, scheme_end + 1)) + std::string(location);
  if (location[0] == '/') return std::string(base.substr(0, authority_end)) + std::string(location);
  // Relative to the current path's folder.
  std::string_view path = base.substr(authority_end);
  path = path.substr(0, path.find_first_of("?#"));
  const auto slash = path.rfind('/');
  const std::string folder = slash == std::string_view::npos ? "/" : std::string(path.substr(0, slash + 1));
  return std::string(base.substr(0, authority_end)) + folder + std::string(location);
}

Result<HttpResponse> WinHttpClient::get(const HttpRequest& request) {
  const auto deadline = Clock::now() + request.total_limit;
  auto remaining_ms = [&]() -> int {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return static_cast<int>(std::clamp<long long>(left, 0, 0x7FFFFFFF));
  };

  Internet session(::WinHttpOpen(widen(request.user_agent).c_str(), WINHTTP_ACCESS_TYPE_DEFAULT_PROXY,
                                 WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0));
  if (!session) return failure("cannot start WinHTTP");

  std::string url = request.url;
  for (int hop = 0;; ++hop) {
    const auto address = crack(url);
    if (!address) return Error{"not an http address: " + url};
    if (!address->https && !plain_http_allowed_) return Error{"only https addresses are fetched: " + url};
    if (remaining_ms() == 0) return Error{"the time limit ran out"};

    Internet connection(::WinHttpConnect(session.get(), address->host.c_str(), address->port, 0));
    if (!connection) return failure("cannot connect");
    Internet call(::WinHttpOpenRequest(connection.get(), L"GET", address->path.c_str(), nullptr,
                                       WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES,
                                       address->https ? WINHTTP_FLAG_SECURE : 0));
    if (!call) return failure("cannot open the request");
    // No cookies, no credentials, and redirects are followed below, hop by hop.
    DWORD disabled = WINHTTP_DISABLE_COOKIES | WINHTTP_DISABLE_REDIRECTS | WINHTTP_DISABLE_AUTHENTICATION;
    ::WinHttpSetOption(call.get(), WINHTTP_OPTION_DISABLE_FEATURE, &disabled, sizeof disabled);
    DWORD autologon = WINHTTP_AUTOLOGON_SECURITY_LEVEL_HIGH;
    ::WinHttpSetOption(call.get(), WINHTTP_OPTION_AUTOLOGON_POLICY, &autologon, sizeof autologon);
    const int left = remaining_ms();
    const int connect_limit = static_cast<int>(std::min<long long>(request.connect_limit.count(), left));
    ::WinHttpSetTimeouts(call.get(), left, connect_limit, left, left);

    if (!::WinHttpSendRequest(call.get(), WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA, 0, 0,
                              0)) {
      return failure("the request failed");
    }
    if (!::WinHttpReceiveResponse(call.get(), nullptr)) return failure("no response");

    DWORD status = 0;
    DWORD size = sizeof status;
    if (!::WinHttpQueryHeaders(call.get(), WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                               WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX)) {
      return failure("no status");
    }
    if (is_redirect(status)) {
      const auto location = header(call.get(), WINHTTP_QUERY_LOCATION);
      if (!location) return Error{"a redirect without a location"};
      const auto next = resolve_location(url, narrow(*location));
      if (!next) return Error{"a redirect to an unreadable location"};
      if (hop + 1 > request.max_redirects) return Error{"too many redirects"};
      url = *next;
      continue;
    }

    HttpResponse response;
    response.status = static_cast<int>(status);
    for (;;) {
      const int read_limit = remaining_ms();
      if (read_limit == 0) return Error{"the time limit ran out"};
      DWORD receive = static_cast<DWORD>(read_limit);
      ::WinHttpSetOption(call.get(), WINHTTP_OPTION_RECEIVE_TIMEOUT, &receive, sizeof receive);
      DWORD available = 0;
      if (!::WinHttpQueryDataAvailable(call.get(), &available)) return failure("the body could not be read");
      if (available == 0) break;
      if (response.body.size() + available > request.max_body_bytes) return Error{"the body is too long"};
      const std::size_t at = response.body.size();
      response.body.resize(at + available);
      DWORD read = 0;
      if (!::WinHttpReadData(call.get(), response.body.data() + at, available, &read)) {
        return failure("the body could not be read");
      }
      response.body.resize(at + read);
    }
    if (remaining_ms() == 0) return Error{"the time limit ran out"};
    return response;
  }
}

}  // namespace larkspan::win32
