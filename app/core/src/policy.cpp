#include "larkspan/policy.h"

#include <cstddef>

#include "larkspan/unicode.h"

namespace larkspan {

const ServiceKeyPrefix service_key_prefixes[28] = {
    {"sk-", "an OpenAI"},
    {"sk_live_", "a Stripe live"},
    {"sk_test_", "a Stripe test"},
    {"rk_live_", "a Stripe restricted"},
    {"whsec_", "a Stripe webhook"},
    {"ghp_", "a GitHub"},
    {"gho_", "a GitHub"},
    {"ghu_", "a GitHub"},
    {"ghs_", "a GitHub"},
    {"ghr_", "a GitHub"},
    {"github_pat_", "a GitHub"},
    {"glpat-", "a GitLab"},
    {"xoxb-", "a Slack bot"},
    {"xoxp-", "a Slack user"},
    {"xapp-", "a Slack"},
    {"xoxs-", "a Slack"},
    {"AKIA", "an AWS access key"},
    {"ASIA", "an AWS session key"},
    {"AIza", "a Google API"},
    {"ya29.", "a Google OAuth"},
    {"npm_", "an npm"},
    {"shpat_", "a Shopify"},
    {"shpss_", "a Shopify"},
    {"SG.", "a SendGrid"},
    {"hf_", "a Hugging Face"},
    {"sq0atp-", "a Square"},
    {"sq0csp-", "a Square"},
    {"dop_v1_", "a DigitalOcean"},
};

namespace {

constexpr std::size_t service_key_min_extra = 12;

bool is_ascii_alnum(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Contains "-----BEGIN" and, independently, "PRIVATE KEY-----".
bool looks_like_private_key(std::string_view text) {
  std::string_view t = trim(text);
  return t.find("-----BEGIN") != std::string_view::npos &&
         t.find("PRIVATE KEY-----") != std::string_view::npos;
}

int base64url_value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '-') return 62;
  if (c == '_') return 63;
  return -1;
}

// The first byte of a base64url text decoded without padding (stopping at the first
// "="), or -1 when it yields no byte.
int first_decoded_byte(std::string_view segment) {
  int values[2];
  std::size_t n = 0;
  for (char c : segment) {
    if (c == '=') break;
    const int v = base64url_value(c);
    if (v < 0) return -1;
    values[n++] = v;
    if (n == 2) return ((values[0] << 2) | (values[1] >> 4)) & 0xFF;
  }
  return -1;
}

// The compact form of a JSON Web Token: three dot-separated base64url segments whose
// header decodes to something that starts with "{".
bool looks_like_session_token(std::string_view c) {
  std::string_view segments[3];
  std::size_t count = 0;
  std::size_t start = 0;
  for (;;) {
    const std::size_t dot = c.find('.', start);
    if (count == 3) return false;  // a fourth segment
    segments[count++] = c.substr(start, dot == std::string_view::npos ? dot : dot - start);
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  if (count != 3) return false;
  if (segments[0].size() < 8 || segments[1].size() < 8 || segments[2].empty()) return false;
  for (std::string_view s : segments)
    for (char ch : s)
      if (!is_ascii_alnum(ch) && ch != '-' && ch != '_' && ch != '=') return false;
  return first_decoded_byte(segments[0]) == '{';
}

bool is_key_character(char c) {
  switch (c) {
    case '+': case '-': case '.': case '/': case '=': case '_':
      return true;
    default:
      return is_ascii_alnum(c);
  }
}

const ServiceKeyPrefix* matching_service_key(std::string_view c) {
  bool all_key_characters = true;
  for (char ch : c) all_key_characters = all_key_characters && is_key_character(ch);
  if (!all_key_characters) return nullptr;
  for (const ServiceKeyPrefix& row : service_key_prefixes) {
    if (c.size() >= row.prefix.size() + service_key_min_extra && c.starts_with(row.prefix))
      return &row;
  }
  return nullptr;
}

// 13 to 19 digits with spaces or hyphens anywhere, passing the Luhn check.
bool looks_like_card_number(std::string_view c) {
  int digits = 0;
  int sum = 0;
  for (auto it = c.rbegin(); it != c.rend(); ++it) {
    const char ch = *it;
    if (ch == ' ' || ch == '-') continue;
    if (!is_digit(ch)) return false;
    int d = ch - '0';
    if (digits % 2 == 1) {
      d *= 2;
      if (d > 9) d -= 9;
    }
    sum += d;
    if (++digits > 19) return false;
  }
  return digits >= 13 && sum % 10 == 0;
}

bool looks_like_one_time_code(std::string_view c) {
  if (c.size() < 4 || c.size() > 8) return false;
  for (char ch : c)
    if (!is_digit(ch)) return false;
  return true;
}

}  // namespace

std::string_view token_candidate(std::string_view text) {
  std::string_view t = trim(text);
  constexpr std::string_view authorization = "Authorization:";
  constexpr std::string_view bearer = "Bearer ";
  std::string_view c = t;
  if (t.starts_with(authorization)) {
    std::string_view rest = trim(t.substr(authorization.size()));
    if (rest.starts_with(bearer)) c = rest.substr(bearer.size());
  } else if (t.starts_with(bearer)) {
    c = t.substr(bearer.size());
  }
  return trim(c);
}

std::optional<SecretKind> detect_secret(std::string_view text) {
  using Type = SecretKind::Type;
  if (looks_like_private_key(text)) return SecretKind{Type::PrivateKey, {}};
  const std::string_view c = token_candidate(text);
  if (looks_like_session_token(c)) return SecretKind{Type::SessionToken, {}};
  if (const ServiceKeyPrefix* row = matching_service_key(c))
    return SecretKind{Type::ServiceKey, row->label};
  if (looks_like_card_number(c)) return SecretKind{Type::CardNumber, {}};
  if (looks_like_one_time_code(c)) return SecretKind{Type::OneTimeCode, {}};
  return std::nullopt;
}

std::string sentence(const Refusal& refusal) {
  switch (refusal.type) {
    case Refusal::Type::TooBig:
      return "Too big to keep \u2014 " + std::to_string(refusal.size / 1024) +
             " KB, the limit is " + std::to_string(refusal.max_bytes / 1024) + " KB";
    case Refusal::Type::OptedOut:
      return "Skipped \u2014 the app you copied from asked not to be recorded";
    case Refusal::Type::AlreadyAtTop:
      return "Already at the top";
    case Refusal::Type::LooksLike:
      break;
  }
  switch (refusal.secret.type) {
    case SecretKind::Type::CardNumber:
      return "Skipped \u2014 looked like a card number";
    case SecretKind::Type::OneTimeCode:
      return "Skipped \u2014 looked like a one-time code";
    case SecretKind::Type::PrivateKey:
      return "Skipped \u2014 looked like a private key";
    case SecretKind::Type::SessionToken:
      return "Skipped \u2014 looked like a session token";
    case SecretKind::Type::ServiceKey:
      break;
  }
  std::string label(refusal.secret.label);
  // The AWS labels already end in the word "key".
  if (label.ends_with(" key")) return "Skipped \u2014 looked like " + label;
  return "Skipped \u2014 looked like " + label + " key";
}

}  // namespace larkspan
