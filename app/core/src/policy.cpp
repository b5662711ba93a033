#include "larkspan/policy.h"

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

#include "larkspan/unicode.h"
#include "secret_scan.h"

namespace larkspan {

using namespace secret_scan;

const ServiceKeyPrefix service_key_prefixes[32] = {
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
    {"hvs.", "a Vault"},
    {"hvb.", "a Vault"},
    {"AGE-SECRET-KEY-1", "an age secret"},
    {"pypi-AgE", "a PyPI"},
};

namespace {

constexpr std::size_t service_key_min_extra = 12;

// Contains "-----BEGIN" and, independently, "PRIVATE KEY-----"; or the opening line of
// an armoured PGP private key, whose label ends in "BLOCK-----" instead.
bool looks_like_private_key(std::string_view text) {
  std::string_view t = trim(text);
  if (t.find("-----BEGIN PGP PRIVATE KEY BLOCK-----") != std::string_view::npos) return true;
  return t.find("-----BEGIN") != std::string_view::npos &&
         t.find("PRIVATE KEY-----") != std::string_view::npos;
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
  for (char ch : c)
    if (!is_key_character(ch)) return nullptr;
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
  // The wide spaces all begin with one of these two bytes.
  if (text[0] != '\xC2' && text[0] != '\xE2') return 0;
  for (std::string_view wide :
       {std::string_view("\u00A0"), std::string_view("\u202F"), std::string_view("\u2009")})
    if (text.starts_with(wide)) return wide.size();
  return 0;
}

// The Luhn check over `count` ASCII digits.
bool luhn_valid(const char* digits, std::size_t count) {
  int sum = 0;
  for (std::size_t k = 0; k < count; ++k) {
    int d = digits[count - 1 - k] - '0';
    if (k % 2 == 1) {
      d *= 2;
      if (d > 9) d -= 9;
    }
    sum += d;
  }
  return sum % 10 == 0;
}

// 13 to 19 digits with separators anywhere, passing the Luhn check, that start and run
// as a card network's numbers do: the other long numbers people copy pass Luhn as well
// (every device IMEI does, and one in ten of any others).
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
  return count >= 13 && luhn_valid(digits, count) && has_card_issuer_shape(digits, count);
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

namespace {

using Type = SecretKind::Type;

// A session token or a service key as the whole candidate, or inside the one pair of
// quotes or the one assignment wrapped around it. Only the token tests look inside the
// wrapping: "PORT=8080" is no one-time code. `inside` asks the service key to look
// random as well (see `looks_random`), for lines and words of a larger text.
std::optional<SecretKind> wrapped_token(std::string_view c, bool inside);

// --- whole text ----------------------------------------------------------------------

std::optional<SecretKind> whole_text_secret(std::string_view text) {
  if (looks_like_private_key(text)) return SecretKind{Type::PrivateKey, {}};
  const std::string_view c = token_candidate(text);
  if (auto kind = wrapped_token(c, false)) return kind;
  if (looks_like_card_number(c)) return SecretKind{Type::CardNumber, {}};
  if (looks_like_one_time_code(c)) return SecretKind{Type::OneTimeCode, {}};
  return lone_credential(c, c.size() != trim(text).size());
}

// --- tokens inside a text ------------------------------------------------------------

// Inside a larger text a prefix and twelve key characters are not enough: code and
// prose hold names such as "npm_package_version" or "hf_hub_download". A credential is
// generated: after its prefix it has a run of at least ten letters and digits, and
// digits among its letters, or capitals next to each other amid small letters (which
// camel-case names do not have). The AWS key ids have their exact published shape: 16
// capitals and digits.
bool looks_random(const ServiceKeyPrefix& row, std::string_view rest) {
  if (row.prefix == "AKIA" || row.prefix == "ASIA") {
    if (rest.size() != 16) return false;
    for (char ch : rest)
      if (!is_upper(ch) && !is_digit(ch)) return false;
    return true;
  }
  std::size_t run = 0, longest_run = 0, digits = 0, lower = 0, upper = 0;
  bool capitals_together = false;
  for (std::size_t i = 0; i < rest.size(); ++i) {
    const char ch = rest[i];
    run = is_ascii_alnum(ch) ? run + 1 : 0;
    longest_run = run > longest_run ? run : longest_run;
    digits += is_digit(ch);
    lower += is_lower(ch);
    upper += is_upper(ch);
    capitals_together = capitals_together || (i > 0 && is_upper(ch) && is_upper(rest[i - 1]));
  }
  if (longest_run < 10) return false;
  return (digits > 0 && lower + upper > 0) || (capitals_together && lower > 0);
}

// The shortest token either test accepts, and whether a word could start one: a service
// key's first character, or the "e" a session token's "{" header begins with. Most words
// of a text are rejected by these two looks.
constexpr std::size_t shortest_token = 15;  // "sk-" and twelve more

bool could_start_token(char c) {
  static const auto firsts = [] {
    std::array<bool, 256> table{};
    for (const ServiceKeyPrefix& row : service_key_prefixes)
      table[static_cast<unsigned char>(row.prefix[0])] = true;
    table['e'] = true;
    return table;
  }();
  return firsts[static_cast<unsigned char>(c)];
}

// "npm_config_cache", "hf_hub_download", "sk-learn-contrib": small letters in words
// joined by "_", "-" or "." after the prefix make a name (an environment variable, a
// function, a package), not a generated key.
bool is_lower_case_name(std::string_view rest) {
  bool joined = false;
  for (char ch : rest) {
    if (ch == '_' || ch == '-' || ch == '.') {
      joined = true;
      continue;
    }
    if (!is_lower(ch)) return false;
  }
  return joined;
}

std::optional<SecretKind> token_in(std::string_view c, bool inside) {
  if (inside && (c.size() < shortest_token || !could_start_token(c.front()))) return std::nullopt;
  if (looks_like_session_token(c)) return SecretKind{Type::SessionToken, {}};
  const ServiceKeyPrefix* row = matching_service_key(c);
  if (!row) return std::nullopt;
  const std::string_view rest = c.substr(row->prefix.size());
  if (inside ? !looks_random(*row, rest) : is_lower_case_name(rest)) return std::nullopt;
  return SecretKind{Type::ServiceKey, row->label};
}

std::optional<SecretKind> wrapped_token(std::string_view c, bool inside) {
  std::optional<std::string_view> wrapped;
  if (std::string_view in_quotes = unquoted(c); in_quotes.size() != c.size())
    wrapped = in_quotes;
  else
    wrapped = assigned_value(c);
  if (auto kind = token_in(c, inside)) return kind;
  if (wrapped) return token_in(*wrapped, inside);
  return std::nullopt;
}

// Characters that cannot be part of a token, so they end one: white space, quotes,
// "=", ":", ",", ";", parentheses, brackets and braces, angle brackets.
bool is_token_delimiter(char c) {
  static const auto table = [] {
    std::array<bool, 256> t{};
    for (unsigned char d : std::string_view(" \t\n\r\v\f\"'`=:,;()[]{}<>")) t[d] = true;
    return t;
  }();
  return table[static_cast<unsigned char>(c)];
}

std::optional<SecretKind> token_anywhere(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && is_token_delimiter(text[i])) ++i;
    const std::size_t start = i;
    while (i < text.size() && !is_token_delimiter(text[i])) ++i;
    if (i - start < shortest_token || !could_start_token(text[start])) continue;
    std::string_view word = text.substr(start, i - start);
    // A sentence's full stop after a token is no part of it.
    if (word.size() > 1 && word.back() == '.') word.remove_suffix(1);
    if (auto kind = token_in(word, true)) return kind;
  }
  return std::nullopt;
}

// --- placeholders and real values --------------------------------------------------

// What documentation and templates write where a secret goes: "<password>", "${TOKEN}",
// "$TOKEN", "{{ token }}", "%TOKEN%", "[token]", "****", "xxx", "changeme", "your-token".
}  // namespace

bool secret_scan::is_placeholder(std::string_view v) {
  if (v.empty()) return true;
  const char first = v.front();
  const char last = v.back();
  if (first == '$' || first == '<' || first == '{' || first == '[' || first == '%' || first == '&')
    return true;
  if (last == '>' || last == '}' || last == ']' || (last == '%' && v.size() > 1)) return true;
  if (v.starts_with("***") || v.starts_with("\u2022\u2022") || v.starts_with("...") ||
      v.starts_with("\u2026"))
    return true;
  // "****", "xxxx", "••••" and rules such as "========" under a heading.
  bool all_masks = true, all_same = true;
  for (char ch : v) {
    all_masks = all_masks && (ch == '*' || ch == 'x' || ch == 'X' || ch == '.' || ch == '#');
    all_same = all_same && ch == first;
  }
  if (all_masks || all_same) return true;
  if (starts_with_any_case(v, "your") || starts_with_any_case(v, "my-") || starts_with_any_case(v, "my_"))
    return true;
  static constexpr std::string_view words[] = {
      "changeme", "change_me",   "change-me", "password",  "passwd",    "pass",       "secret",   "token",
      "example",  "sample",      "dummy",     "test",      "testing",   "fake",       "redacted", "hidden",
      "none",     "null",        "nil",       "undefined", "true",      "false",      "required", "optional",
      "string",   "placeholder", "todo",      "tbd",       "replaceme", "replace_me", "notset",   "not_set"};
  for (std::string_view w : words)
    if (equals_any_case(v, w)) return true;
  return false;
}

// A value that is a literal secret rather than a word, a name or an expression. Quoted
// values may be anything but one plain word ("Password", the label of a form) or a
// constant's name; unquoted ones (".env", YAML, INI, command lines) must also hold a
// digit or a symbol, because letters alone there are a type or a variable
// ("password: string", "token = other_token").
bool secret_scan::is_real_value(std::string_view v, bool quoted) {
  if (v.size() < 4 || is_placeholder(v)) return false;
  std::size_t letters = 0, digits = 0, symbols = 0, upper_after_first = 0;
  bool only_digits = true;
  for (std::size_t i = 0; i < v.size(); ++i) {
    const char ch = v[i];
    if (is_white_space_byte(ch) || ch == '\n' || ch == '\r') return false;
    if (is_digit(ch)) {
      ++digits;
      continue;
    }
    only_digits = false;
    if (is_upper(ch) || is_lower(ch)) {
      ++letters;
      upper_after_first += i > 0 && is_upper(ch);
    } else if (ch != '_' && ch != '.' && ch != '-') {
      ++symbols;
    }
  }
  // File paths ("/dev/urandom", "~/.ssh/id_ed25519") say where a secret is, not what.
  if (v.front() == '/' || v.starts_with("./") || v.starts_with("~/")) return false;
  // Short numbers are counts, ports and limits.
  if (only_digits) return v.size() >= 8;
  const bool plain_word = digits == 0 && symbols == 0 && upper_after_first == 0 && letters == v.size();
  // CONSTANT_NAMES and dotted.names are references to a value, not the value.
  bool constant_name = digits == 0 && symbols == 0;
  for (char ch : v) constant_name = constant_name && !is_lower(ch);
  if (plain_word || constant_name) return false;
  if (quoted) return true;
  if (digits == 0 && symbols == 0) return false;  // letters, "_", "." and "-": a name
  // Hexadecimal constants, scopes and members ("0x000C", "token_type::none", "p->key"),
  // calls, indexing, generics and blocks are code.
  if (v.starts_with("0x") || v.starts_with("0X")) {
    bool hex = true;
    for (char ch : v.substr(2))
      hex = hex && (is_digit(ch) || (ascii_lower(ch) >= 'a' && ascii_lower(ch) <= 'f') || ch == 'u' ||
                    ch == 'U' || ch == 'l' || ch == 'L');
    if (hex) return false;
  }
  if (v.find("::") != std::string_view::npos || v.find("->") != std::string_view::npos) return false;
  for (char ch : v)
    if (ch == '(' || ch == ')' || ch == '[' || ch == ']' || ch == '{' || ch == '}' || ch == '<' ||
        ch == '>' || ch == '"' || ch == '\'' || ch == '`')
      return false;
  return true;
}

namespace {

// --- credentials in an address -----------------------------------------------------

bool is_scheme_character(char c) { return is_ascii_alnum(c) || c == '+' || c == '-' || c == '.'; }

bool ends_authority(char c) {
  return c == '/' || c == '?' || c == '#' || c == '"' || c == '\'' || c == '`' || c == '<' || c == '>' ||
         c == '\\' || is_white_space_byte(c) || c == '\n' || c == '\r';
}

// The names kept for examples (example.com, .org, .net and the .example, .test,
// .invalid domains): no real account lives there, and documentation is
// full of "https://user:pass@example.com".
bool is_documentation_host(std::string_view host) {
  const std::size_t port = host.find(':');
  if (port != std::string_view::npos) host = host.substr(0, port);
  auto ends_with_label = [&](std::string_view name) {
    if (host.size() < name.size() || !equals_any_case(host.substr(host.size() - name.size()), name))
      return false;
    return host.size() == name.size() || host[host.size() - name.size() - 1] == '.';
  };
  for (std::string_view name : {"example.com", "example.org", "example.net", "example", "test", "invalid"})
    if (ends_with_label(name)) return true;
  return false;
}

// "scheme://user:password@host" with a password that is not empty or a placeholder.
bool has_address_credentials(std::string_view text) {
  std::size_t from = 0;
  for (;;) {
    const std::size_t mark = text.find("://", from);
    if (mark == std::string_view::npos) return false;
    std::size_t scheme_start = mark;
    while (scheme_start > 0 && mark - scheme_start < 32 && is_scheme_character(text[scheme_start - 1]))
      --scheme_start;
    std::size_t end = mark + 3;
    while (end < text.size() && !ends_authority(text[end])) ++end;
    from = end > mark + 3 ? end : mark + 3;
    if (scheme_start == mark || !(is_upper(text[scheme_start]) || is_lower(text[scheme_start]))) continue;
    const std::string_view authority = text.substr(mark + 3, end - (mark + 3));
    const std::size_t at = authority.rfind('@');
    if (at == std::string_view::npos || at + 1 == authority.size()) continue;
    const std::string_view user_info = authority.substr(0, at);
    const std::size_t colon = user_info.find(':');
    if (colon == std::string_view::npos) continue;
    const std::string_view password = user_info.substr(colon + 1);
    // "cvs://:pserver:anoncvs@host" names a method, "[[USER:]PASSWORD@]HOST" is a syntax.
    if (password.find(':') != std::string_view::npos || user_info.find('[') != std::string_view::npos)
      continue;
    if (password.empty() || is_placeholder(password)) continue;
    if (is_documentation_host(authority.substr(at + 1))) continue;
    return true;
  }
}

// --- secret-named assignments ------------------------------------------------------

bool is_secret_name_character(char c) { return is_ascii_alnum(c) || c == '_' || c == '-' || c == '.'; }

// Whether a name (any letter case; "-", "." and " " count as "_") ends in a word that
// says its value is a secret: "DB_PASSWORD", "client-secret", "aws_secret_access_key",
// "Secret access key", "apiKey", "DB_PASS".
bool could_end_secret_name(char c) {
  // Every ending below ends in one of these letters.
  c = ascii_lower(c);
  return c == 'd' || c == 't' || c == 'n' || c == 'y' || c == 's' || c == 'e';
}

// The short endings "pass" and "pwd" say "password" only as a word set apart by a
// separator: "DB_PASS", "smtp-pwd", but not "bypass", "compass" or a program's
// "UserEncPass"; "PWD" and "OLDPWD" are the shell's folders.
bool ends_in_short_password_word(std::string_view name) {
  for (std::string_view ending : {std::string_view("pass"), std::string_view("pwd")}) {
    if (name.size() < ending.size()) continue;
    const std::size_t at = name.size() - ending.size();
    if (!equals_any_case(name.substr(at), ending)) continue;
    if (at == 0) return ending == "pass";
    if (equals_any_case(name, "oldpwd")) return false;
    const char before = name[at - 1];
    if (before == '_' || before == '-' || before == '.' || before == ' ') return true;
  }
  return false;
}

bool is_secret_name(std::string_view name) {
  if (name.empty() || !could_end_secret_name(name.back())) return false;
  static constexpr std::string_view endings[] = {
      "password", "passwd",     "passphrase",  "secret",        "token",      "api_key",
      "apikey",   "access_key", "private_key", "client_secret", "secret_key", "aws_secret_access_key"};
  for (std::string_view ending : endings) {
    if (name.size() < ending.size()) continue;
    const std::string_view tail = name.substr(name.size() - ending.size());
    bool same = true;
    for (std::size_t i = 0; i < ending.size() && same; ++i) {
      char ch = ascii_lower(tail[i]);
      if (ch == '-' || ch == '.' || ch == ' ') ch = '_';
      same = ch == ending[i];
    }
    // "apiKey" and "accessKey" say the same as "api_key".
    if (!same && ending.find('_') != std::string_view::npos) {
      std::string_view joined = ending == "api_key" ? "apikey" : ending == "access_key" ? "accesskey" : "";
      if (!joined.empty() && name.size() >= joined.size())
        same = equals_any_case(name.substr(name.size() - joined.size()), joined);
    }
    if (same) return true;
  }
  return ends_in_short_password_word(name);
}

std::string_view ascii_trim(std::string_view v);

}  // namespace

// In an environment file ("NAME=value" lines, names in capitals) a bare value is a
// literal even when it is one plain word: "DB_PASS=sunshine".
bool secret_scan::has_plain_env_password(std::string_view line) {
  line = ascii_trim(line);
  if (line.starts_with("export ")) line.remove_prefix(7);
  if (line.empty() || !is_upper(line[0])) return false;
  std::size_t eq = 0;
  bool capital = false;
  while (eq < line.size() && (is_upper(line[eq]) || is_digit(line[eq]) || line[eq] == '_')) {
    capital = capital || is_upper(line[eq]);
    ++eq;
  }
  if (!capital || eq >= line.size() || line[eq] != '=' || !is_secret_name(line.substr(0, eq))) return false;
  std::string_view value = unquoted(line.substr(eq + 1));
  if (value.size() < 4 || is_placeholder(value)) return false;
  bool lower = false;
  for (char ch : value) {
    if (!is_upper(ch) && !is_lower(ch)) return false;  // other values are judged as any other
    lower = lower || is_lower(ch);
  }
  return lower;
}

namespace {

// The value after a separator at `i`: quoted (either quote) or one bare word, followed
// only by the end of the line, a "," or ";", a "&" (a query), or a comment.
// `bare_end` remembers where the last bare value ended: a bare value starting before
// it ends there too, so no byte is scanned twice for bare values (texts such as
// "token=token=token=..." stay linear).
std::optional<std::pair<std::string_view, bool>> value_after(std::string_view line, std::size_t i,
                                                             std::size_t& bare_end, bool option) {
  while (i < line.size() && is_white_space_byte(line[i])) ++i;
  if (i >= line.size()) return std::nullopt;
  constexpr std::size_t longest_value = 512;
  std::size_t end;
  bool quoted = false;
  std::string_view value;
  if (line[i] == '"' || line[i] == '\'' || line[i] == '`') {
    const char quote = line[i];
    end = i + 1;
    while (end < line.size() && line[end] != quote && end - i <= longest_value) ++end;
    if (end >= line.size() || line[end] != quote) return std::nullopt;
    value = line.substr(i + 1, end - i - 1);
    quoted = true;
    ++end;
  } else {
    end = i < bare_end ? bare_end : i;
    while (end < line.size() && !is_white_space_byte(line[end]) && line[end] != ',' && line[end] != ';' &&
           line[end] != '&')
      ++end;
    bare_end = end;
    if (end - i > longest_value) return std::nullopt;
    value = line.substr(i, end - i);
  }
  if (end < line.size() && (line[end] == ',' || line[end] == ';' || line[end] == '&'))
    return std::pair{value, quoted};
  // A command line's option ("--password=...") is followed by more words.
  if (option && (end == line.size() || is_white_space_byte(line[end]))) return std::pair{value, quoted};
  while (end < line.size() && is_white_space_byte(line[end])) ++end;
  const std::string_view rest = line.substr(end);
  if (rest.empty() || rest.front() == '#' || rest.starts_with("//") || rest.front() == ',' ||
      rest.front() == ';' || rest.front() == '}' || rest.front() == ')')
    return std::pair{value, quoted};
  return std::nullopt;
}

// "name = value", "name: value", "name := value", "\"name\": \"value\"", "--name=value"
// anywhere on the line, and a line that is only a secret's name followed by a value
// after white space ("Secret access key  wJal...") or alone on the next line.
bool has_secret_assignment(std::string_view line) {
  constexpr std::size_t longest_name = 64;
  std::size_t bare_end = 0;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char sep = line[i];
    if (sep != '=' && sep != ':') continue;
    // Not "==", "!=", "<=", ">=", "=>", "::", "://"; ":=" is taken at its "=".
    const char before = i > 0 ? line[i - 1] : '\0';
    const char after = i + 1 < line.size() ? line[i + 1] : '\0';
    if (sep == ':' && (after == '=' || after == ':' || after == '/' || before == ':')) continue;
    if (sep == '=' &&
        (after == '=' || after == '>' || before == '=' || before == '!' || before == '<' || before == '>'))
      continue;
    std::size_t name_end = i;
    if (sep == '=' && before == ':') --name_end;
    while (name_end > 0 && is_white_space_byte(line[name_end - 1])) --name_end;
    if (name_end > 0 && (line[name_end - 1] == '"' || line[name_end - 1] == '\'')) --name_end;
    if (name_end == 0 || !could_end_secret_name(line[name_end - 1])) continue;
    std::size_t name_start = name_end;
    while (name_start > 0 && name_end - name_start < longest_name &&
           is_secret_name_character(line[name_start - 1]))
      --name_start;
    if (name_start == name_end || !is_secret_name(line.substr(name_start, name_end - name_start))) continue;
    const bool option = line[name_start] == '-';
    auto value = value_after(line, i + 1, bare_end, option);
    if (value && is_real_value(value->first, value->second)) return true;
  }
  return false;
}

// Names and values are ASCII; trimming them needs no decoding.
std::string_view ascii_trim(std::string_view v) {
  while (!v.empty() && (is_white_space_byte(v.front()) || v.front() == '\n' || v.front() == '\r'))
    v.remove_prefix(1);
  while (!v.empty() && (is_white_space_byte(v.back()) || v.back() == '\n' || v.back() == '\r'))
    v.remove_suffix(1);
  return v;
}

// A line made of a secret's name only (words of name characters and spaces, at most
// four of them, optionally ending in ":" or "="), as a table or a console shows it.
bool is_name_label(std::string_view label) {
  constexpr std::size_t longest_label = 64;
  if (label.size() > 4 * longest_label) return false;
  label = ascii_trim(label);
  if (!label.empty() && (label.back() == ':' || label.back() == '=')) label.remove_suffix(1);
  label = ascii_trim(label);
  if (label.empty() || label.size() > longest_label || !could_end_secret_name(label.back())) return false;
  std::size_t words = 1;
  for (char ch : label) {
    if (ch == ' ' || ch == '\t') {
      ++words;
      continue;
    }
    if (!is_secret_name_character(ch)) return false;
  }
  return words <= 4 && is_secret_name(label);
}

// A value standing apart from its name, on the next line or after white space only
// ("NSSCKMDToken *mdToken" is a declaration): it must look generated, at least 16
// characters with letters and digits, beginning with a letter or a digit.
bool is_lone_value(std::string_view v) {
  v = ascii_trim(v);
  if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
    v = v.substr(1, v.size() - 2);
  if (v.size() < 16 || !is_ascii_alnum(v.front()) || !is_real_value(v, false)) return false;
  std::size_t letters = 0, digits = 0;
  for (char ch : v) {
    letters += is_upper(ch) || is_lower(ch);
    digits += is_digit(ch);
  }
  return letters > 0 && digits > 0;
}

bool has_labelled_value(std::string_view line) {
  const std::string_view t = ascii_trim(line);
  std::size_t split = t.size();
  while (split > 0 && !is_white_space_byte(t[split - 1])) --split;
  if (split == 0 || t.size() - split < 16) return false;
  return is_name_label(t.substr(0, split)) && is_lone_value(t.substr(split));
}

// --- card numbers inside a text ----------------------------------------------------

// "MM/YY" or "MM/YYYY" (or with "-") at `i`, not part of a longer number.
bool is_expiry_at(std::string_view text, std::size_t i) {
  auto digit = [&](std::size_t k) { return k < text.size() && is_digit(text[k]); };
  if (!digit(i) || !digit(i + 1)) return false;
  const int month = (text[i] - '0') * 10 + (text[i + 1] - '0');
  if (month < 1 || month > 12) return false;
  if (i + 2 >= text.size() || (text[i + 2] != '/' && text[i + 2] != '-')) return false;
  if (!digit(i + 3) || !digit(i + 4)) return false;
  std::size_t end = i + 5;
  if (digit(end) && digit(end + 1)) end += 2;
  return !digit(end) && !(end < text.size() && (text[end] == '/' || text[end] == '-') && digit(end + 1));
}

// Card numbers inside a text: 13 to 19 digits passing Luhn with a card network's prefix
// and length, either written in the groups cards print (four digits first; then groups
// of four, or the 6-and-5 or 6-and-4 of fifteen- and fourteen-digit cards; the last
// group may be shorter) with one separator kind throughout, or in one piece followed
// within a few characters by an expiry date.
// The number stands on its own: no digit, letter, "." or separator joined to either end.
bool has_card_inside(std::string_view text) {
  auto joined = [](char c) { return is_ascii_alnum(c) || c == '.' || c == '-' || c == '/' || c == '_'; };
  constexpr std::size_t most_digits = 32;
  constexpr std::size_t most_groups = 8;
  std::size_t i = 0;
  while (i < text.size()) {
    if (!is_digit(text[i]) || (i > 0 && joined(text[i - 1]))) {
      ++i;
      continue;
    }
    // The digit groups from here, with one separator kind between them.
    char digits[most_digits];
    std::size_t group_lengths[most_groups];
    std::size_t count = 0, groups = 0;
    std::string_view separator;
    std::size_t k = i;
    bool too_long = false;
    for (;;) {
      std::size_t length = 0;
      while (k < text.size() && is_digit(text[k])) {
        if (count < most_digits) digits[count] = text[k];
        ++count;
        ++length;
        ++k;
      }
      group_lengths[groups++] = length;
      if (count > most_digits || groups == most_groups) {
        too_long = count > most_digits;
        break;
      }
      const std::size_t sep = k < text.size() ? card_separator(text.substr(k)) : 0;
      if (sep == 0 || k + sep >= text.size() || !is_digit(text[k + sep])) break;
      const std::string_view this_separator = text.substr(k, sep);
      if (!separator.empty() && this_separator != separator) break;
      separator = this_separator;
      k += sep;
    }
    const bool ends_clean =
        k >= text.size() || !(is_ascii_alnum(text[k]) || text[k] == '.' || text[k] == '_' ||
                              (text[k] == '-' && k + 1 < text.size() && is_digit(text[k + 1])));
    if (!too_long) {
      // Grouped: the first three or more groups may be the card, followed by more
      // numbers ("4111 1111 1111 1111 12/27 123", "... 1111 123").
      std::size_t n = group_lengths[0];
      for (std::size_t g = 1; g < groups; ++g) {
        n += group_lengths[g];
        if (g < 2 || n < 13 || n > 19 || group_lengths[0] != 4 || group_lengths[g] > 6) continue;
        bool shape = true;
        for (std::size_t m = 1; m < g; ++m)
          shape = shape && (group_lengths[m] == 4 || (g == 2 && group_lengths[m] == 6));
        // A further group of four makes it a longer number (an account), a shorter one
        // is the expiry or the security code.
        const bool ends_here = g + 1 < groups ? group_lengths[g + 1] != 4 : ends_clean;
        if (shape && ends_here && luhn_valid(digits, n) && has_card_issuer_shape(digits, n)) return true;
      }
      if (groups == 1 && ends_clean && count >= 13 && count <= 19 && luhn_valid(digits, count) &&
          has_card_issuer_shape(digits, count)) {
        // In one piece, followed within a few characters by an expiry ("4111111111111111
        // 12/27", "... exp 12/2027").
        constexpr std::size_t expiry_window = 16;
        for (std::size_t e = k; e < text.size() && e - k <= expiry_window; ++e) {
          if (is_expiry_at(text, e) && !is_digit(text[e - 1])) return true;
          if (is_digit(text[e])) break;
        }
      }
    }
    // Go on after this number, so each digit is looked at once.
    i = k > i ? k : i + 1;
  }
  return false;
}

// --- inside, all together -----------------------------------------------------------

bool looks_like_putty_key(std::string_view text) {
  return text.find("PuTTY-User-Key-File-") != std::string_view::npos &&
         text.find("Private-Lines:") != std::string_view::npos;
}

std::optional<SecretKind> secret_inside(std::string_view text) {
  if (looks_like_putty_key(text)) return SecretKind{Type::PrivateKey, {}};
  // Tokens: each line as a whole text (an .env line, a YAML pair, a JSON member), then
  // every word between delimiters.
  if (auto kind = each_line(text, [](std::string_view line, std::size_t) -> std::optional<SecretKind> {
        if (line.size() < shortest_token) return std::nullopt;
        return wrapped_token(token_candidate(line), true);
      }))
    return kind;
  if (auto kind = token_anywhere(text)) return kind;
  if (auto kind = credential_inside(text)) return kind;
  if (has_address_credentials(text)) return SecretKind{Type::Password, {}};
  // Secret-named values: on the line, or a name line with its value alone on the next
  // non-blank line.
  bool name_line_before = false;
  if (auto kind = each_line(text, [&](std::string_view line, std::size_t) -> std::optional<SecretKind> {
        if (ascii_trim(line).empty()) return std::nullopt;
        const bool found = has_secret_assignment(line) || has_labelled_value(line) ||
                           (name_line_before && is_lone_value(line)) || has_plain_env_password(line) ||
                           has_command_password(line);
        name_line_before = is_name_label(line);
        if (found) return SecretKind{Type::Password, {}};
        return std::nullopt;
      }))
    return kind;
  if (has_card_inside(text)) return SecretKind{Type::CardNumber, {}};
  if (has_iban(text)) return SecretKind{Type::BankAccount, {}};
  if (has_recovery_codes(text)) return SecretKind{Type::RecoveryCode, {}};
  if (has_seed_phrase(text)) return SecretKind{Type::SeedPhrase, {}};
  return std::nullopt;
}

}  // namespace

std::optional<SecretKind> detect_secret(std::string_view text) {
  if (auto kind = whole_text_secret(text)) return kind;
  return secret_inside(text);
}

bool can_keep_anyway(const Refusal& refusal) { return refusal.type == Refusal::Type::LooksLike; }

std::string sentence(const Refusal& refusal) {
  switch (refusal.type) {
    case Refusal::Type::TooBig:
      return "Too big to keep \u2014 " + std::to_string(refusal.size / 1024) + " KB, the limit is " +
             std::to_string(refusal.max_bytes / 1024) + " KB";
    case Refusal::Type::OptedOut:
      return "Skipped \u2014 the app you copied from asked not to be recorded";
    case Refusal::Type::AlreadyAtTop:
      return "Already at the top";
    case Refusal::Type::AlreadyPinned:
      return "Already in your pins";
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
    case SecretKind::Type::Password:
      return "Skipped \u2014 looked like a password";
    case SecretKind::Type::RecoveryCode:
      return "Skipped \u2014 looked like a recovery code";
    case SecretKind::Type::BankAccount:
      return "Skipped \u2014 looked like a bank account number";
    case SecretKind::Type::SeedPhrase:
      return "Skipped \u2014 looked like a wallet seed phrase";
    case SecretKind::Type::ServiceKey:
      break;
  }
  std::string label(refusal.secret.label);
  // The AWS labels already end in the word "key".
  if (label.ends_with(" key")) return "Skipped \u2014 looked like " + label;
  return "Skipped \u2014 looked like " + label + " key";
}

}  // namespace larkspan
