#include "larkspan/policy.h"

#include <cstddef>
#include <optional>
#include <string_view>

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

// Contains "-----BEGIN" and, independently, "PRIVATE KEY-----"; or the opening line of
// an armoured PGP private key, whose label ends in "BLOCK-----" instead.
bool looks_like_private_key(std::string_view text) {
  std::string_view t = trim(text);
  if (t.find("-----BEGIN PGP PRIVATE KEY BLOCK-----") != std::string_view::npos) return true;
  return t.find("-----BEGIN") != std::string_view::npos &&
         t.find("PRIVATE KEY-----") != std::string_view::npos;
}

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Header names and authentication schemes are case-insensitive.
bool starts_with_any_case(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i)
    if (ascii_lower(text[i]) != ascii_lower(prefix[i])) return false;
  return true;
}

bool is_quote(char c) { return c == '"' || c == '\'' || c == '`'; }

// The inside of one pair of matching quotes around the whole text, or the text itself.
std::string_view unquoted(std::string_view text) {
  if (text.size() >= 2 && is_quote(text.front()) && text.back() == text.front()) {
    std::string_view inside = text.substr(1, text.size() - 2);
    if (inside.find(text.front()) == std::string_view::npos) return inside;
  }
  return text;
}

bool is_name_character(char c) { return is_ascii_alnum(c) || c == '_' || c == '-' || c == '.'; }

// The value of one assignment making up the whole text: an optional "export ", a name
// (optionally quoted), "=" or ":" with optional spaces or tabs around it, and the
// value, optionally quoted. `GITHUB_TOKEN=ghp_...`, `export KEY="sk-..."`,
// `token: ghp_...`, `"token": "ghp_..."`. Nothing when the text is not one such line.
std::optional<std::string_view> assigned_value(std::string_view text) {
  constexpr std::string_view exported = "export ";
  if (text.starts_with(exported)) text.remove_prefix(exported.size());
  std::size_t i = 0;
  const bool quoted_name = !text.empty() && is_quote(text[0]);
  if (quoted_name) ++i;
  const std::size_t name_start = i;
  while (i < text.size() && is_name_character(text[i])) ++i;
  if (i == name_start) return std::nullopt;
  if (quoted_name) {
    if (i >= text.size() || text[i] != text[0]) return std::nullopt;
    ++i;
  }
  auto skip_blanks = [&] {
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  };
  skip_blanks();
  if (i >= text.size() || (text[i] != '=' && text[i] != ':')) return std::nullopt;
  ++i;
  skip_blanks();
  return unquoted(text.substr(i));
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
    case '+':
    case '-':
    case '.':
    case '/':
    case '=':
    case '_':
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
    if (c.size() >= row.prefix.size() + service_key_min_extra && c.starts_with(row.prefix)) return &row;
  }
  return nullptr;
}

// The length of a digit-group separator at the start of `text`, or 0: a space, a
// hyphen-minus, or the spaces web pages put between card digits (U+00A0 no-break space,
// U+202F narrow no-break space, U+2009 thin space).
std::size_t card_separator(std::string_view text) {
  if (text[0] == ' ' || text[0] == '-') return 1;
  for (std::string_view wide :
       {std::string_view("\u00A0"), std::string_view("\u202F"), std::string_view("\u2009")})
    if (text.starts_with(wide)) return wide.size();
  return 0;
}

// 13 to 19 digits with separators anywhere, passing the Luhn check.
bool looks_like_card_number(std::string_view c) {
  char digits[19];
  std::size_t count = 0;
  for (std::size_t i = 0; i < c.size();) {
    if (const std::size_t separator = card_separator(c.substr(i))) {
      i += separator;
      continue;
    }
    if (!is_digit(c[i]) || count == 19) return false;
    digits[count++] = c[i++];
  }
  int sum = 0;
  for (std::size_t k = 0; k < count; ++k) {
    int d = digits[count - 1 - k] - '0';
    if (k % 2 == 1) {
      d *= 2;
      if (d > 9) d -= 9;
    }
    sum += d;
  }
  return count >= 13 && sum % 10 == 0;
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
  if (starts_with_any_case(t, authorization)) {
    std::string_view rest = trim(t.substr(authorization.size()));
    if (starts_with_any_case(rest, bearer)) c = rest.substr(bearer.size());
  } else if (starts_with_any_case(t, bearer)) {
    c = t.substr(bearer.size());
  }
  return trim(c);
}

std::optional<SecretKind> detect_secret(std::string_view text) {
  using Type = SecretKind::Type;
  if (looks_like_private_key(text)) return SecretKind{Type::PrivateKey, {}};
  const std::string_view c = token_candidate(text);
  // The token tests look at the candidate, then at what one pair of quotes or one
  // assignment wraps around it. Only the token tests: "PORT=8080" is no one-time code.
  std::optional<std::string_view> wrapped;
  if (std::string_view inside = unquoted(c); inside.size() != c.size())
    wrapped = inside;
  else
    wrapped = assigned_value(c);
  for (std::optional<std::string_view> token : {std::optional<std::string_view>(c), wrapped}) {
    if (!token) continue;
    if (looks_like_session_token(*token)) return SecretKind{Type::SessionToken, {}};
    if (const ServiceKeyPrefix* row = matching_service_key(*token))
      return SecretKind{Type::ServiceKey, row->label};
  }
  if (looks_like_card_number(c)) return SecretKind{Type::CardNumber, {}};
  if (looks_like_one_time_code(c)) return SecretKind{Type::OneTimeCode, {}};
  return std::nullopt;
}

std::string sentence(const Refusal& refusal) {
  switch (refusal.type) {
    case Refusal::Type::TooBig:
      return "Too big to keep \u2014 " + std::to_string(refusal.size / 1024) + " KB, the limit is " +
             std::to_string(refusal.max_bytes / 1024) + " KB";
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
