#include "larkspan/update.h"

#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

#include "larkspan/site.h"
#include "larkspan/strict_json.h"
#include "larkspan/unicode.h"

namespace larkspan {
namespace {

std::uint64_t piece_value(std::string_view piece) {
  if (!piece.empty() && piece.front() == '+') piece.remove_prefix(1);
  if (piece.empty()) return 0;
  std::uint64_t n = 0;
  for (char c : piece) {
    if (c < '0' || c > '9') return 0;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    if (n > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return 0;
    n = n * 10 + digit;
  }
  return n;
}

// The first `n` code points of valid UTF-8 text (the manifest was read strictly, so it
// is valid).
std::string_view first_code_points(std::string_view text, std::size_t n) {
  std::size_t i = 0;
  for (std::size_t count = 0; i < text.size(); ++i) {
    const bool starts_code_point = (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80;
    if (starts_code_point && count++ == n) break;
  }
  return text.substr(0, i);
}

std::vector<std::uint64_t> version_numbers(std::string_view text) {
  text = trim(text);
  while (!text.empty() && text.front() == 'v') text.remove_prefix(1);
  std::vector<std::uint64_t> numbers;
  while (true) {
    const std::size_t dot = text.find('.');
    numbers.push_back(piece_value(text.substr(0, dot)));
    if (dot == std::string_view::npos) break;
    text.remove_prefix(dot + 1);
  }
  return numbers;
}

}  // namespace

std::string update_user_agent() { return std::string("VantorelClipboard/") + build::version; }

Result<std::string> read_manifest(std::string_view body) {
  Result<nlohmann::json> parsed = parse_strict_json(body);
  if (!parsed) return parsed.error();
  const nlohmann::json& doc = *parsed;
  if (!doc.is_object()) return Error{"the manifest is not a JSON object"};
  auto version = doc.find("version");
  if (version == doc.end() || !version->is_string()) return Error{"the manifest has no version text"};
  auto page = doc.find("page");
  if (page != doc.end() && !page->is_string() && !page->is_null()) {
    return Error{"the manifest's page is neither a text nor null"};
  }
  return version->get<std::string>();
}

bool version_newer(std::string_view latest, std::string_view current) {
  const std::vector<std::uint64_t> a = version_numbers(latest);
  const std::vector<std::uint64_t> b = version_numbers(current);
  for (std::size_t i = 0; i < std::max(a.size(), b.size()); ++i) {
    const std::uint64_t x = i < a.size() ? a[i] : 0;
    const std::uint64_t y = i < b.size() ? b[i] : 0;
    if (x != y) return x > y;
  }
  return false;
}

std::string host_of(std::string_view base) {
  if (const std::size_t scheme = base.find("://"); scheme != std::string_view::npos) {
    base.remove_prefix(scheme + 3);
  }
  base = base.substr(0, base.find_first_of("/?#"));
  if (const std::size_t at = base.rfind('@'); at != std::string_view::npos) base.remove_prefix(at + 1);
  if (!base.starts_with('[')) base = base.substr(0, base.find(':'));
  return std::string(base);
}

std::string update_failure_sentence(std::string_view base) {
  return "Couldn\u2019t reach " + host_of(base) + ". Check the connection and try again.";
}

Result<nlohmann::ordered_json> update_check(HttpClient& http, std::string_view base) {
  HttpRequest request;
  request.url = std::string(base) + std::string(manifest_path);
  request.user_agent = update_user_agent();
  request.total_limit = std::chrono::seconds(12);
  request.connect_limit = std::chrono::seconds(30);
  request.max_redirects = 5;

  // Whatever went wrong stays unsaid: the user gets one sentence, nothing is logged.
  const Error failed{update_failure_sentence(base)};
  Result<HttpResponse> response = http.get(request);
  if (!response || response->status >= 400) return failed;
  Result<std::string> latest = read_manifest(response->body);
  if (!latest) return failed;

  nlohmann::ordered_json answer = nlohmann::ordered_json::object();
  answer["current"] = build::version;
  answer["latest"] = std::string(first_code_points(*latest, max_latest_chars));
  answer["newer"] = version_newer(*latest, build::version);
  return answer;
}

bool update_open(BrowserLauncher& browser, std::string_view base) {
  return open_site_address(browser, std::string(base) + std::string(product_page_path), base);
}

}  // namespace larkspan
