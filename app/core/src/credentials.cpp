// Credentials that have a shape of their own rather than a vendor's prefix or a
// secret's name: webhook addresses and bot tokens, cloud connection strings and signed
// addresses, base64-encoded private keys, Basic credentials (headers, registry and npm
// configuration), passwords on the command lines of the tools that take one, Wi-Fi
// codes, bearer values in headers, and an AWS secret access key on its own.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "secret_scan.h"

namespace larkspan::secret_scan {
namespace {

using Type = SecretKind::Type;
constexpr std::size_t npos = std::string_view::npos;

int base64_value(char c) {
  if (is_upper(c)) return c - 'A';
  if (is_lower(c)) return c - 'a' + 26;
  if (is_digit(c)) return c - '0' + 52;
  if (c == '+' || c == '-') return 62;
  if (c == '/' || c == '_') return 63;
  return -1;
}

bool is_base64_character(char c) { return base64_value(c) >= 0 || c == '='; }

bool is_quote(char c) { return c == '"' || c == '\'' || c == '`'; }

// The run of characters from `i` for which `keep` holds, looked at up to `limit`
// characters (a longer run comes back cut there).
template <typename Keep>
std::string_view run_at(std::string_view text, std::size_t i, Keep keep, std::size_t limit = npos) {
  if (i >= text.size()) return {};
  std::size_t end = i;
  while (end < text.size() && end - i < limit && keep(text[end])) ++end;
  return text.substr(i, end - i);
}

// Values after a marker are looked at this far: no credential is longer, and a marker
// never makes the scan go over the same bytes again and again.
constexpr std::size_t longest_value = 1024;

std::size_t skip_blanks(std::string_view text, std::size_t i) {
  while (i < text.size() && is_white_space_byte(text[i])) ++i;
  return i;
}

bool starts_word(std::string_view text, std::size_t at) { return at == 0 || !is_ascii_alnum(text[at - 1]); }

// A generated value: at least `shortest` characters, letters and digits among them,
// and not what a template writes in its place.
bool looks_generated(std::string_view v, std::size_t shortest) {
  if (v.size() < shortest || is_placeholder(v)) return false;
  bool letter = false, digit = false;
  for (char ch : v) {
    letter = letter || is_upper(ch) || is_lower(ch);
    digit = digit || is_digit(ch);
  }
  return letter && digit;
}

// --- Basic credentials --------------------------------------------------------------

// Base64 that decodes to "user:password" in printable ASCII, with a password that is
// not a placeholder ("user:password" is the documentation's).
bool decodes_to_user_password(std::string_view b64) {
  constexpr std::size_t longest = 256;
  if (b64.size() < 8 || b64.size() > longest / 3 * 4) return false;
  char bytes[longest];
  const auto n = decode_base64(b64, bytes, longest);
  if (!n) return false;
  const std::string_view decoded(bytes, *n);
  for (char c : decoded)
    if (c < 0x20 || c > 0x7E) return false;
  const std::size_t colon = decoded.find(':');
  if (colon == npos || colon == 0 || colon + 1 == decoded.size()) return false;
  return !is_placeholder(decoded.substr(colon + 1));
}

// "Authorization: Basic dXNlcjpw...", in a header, a command or a JSON member.
bool basic_credentials_at(std::string_view text, std::size_t at, std::size_t value) {
  if (!starts_word(text, at)) return false;
  return decodes_to_user_password(run_at(text, skip_blanks(text, value), is_base64_character, longest_value));
}

// A member or key named "auth" or "_auth" holding base64 "user:password": a container
// registry's config.json ("auths": {"host": {"auth": "..."}}), an .npmrc's "_auth=".
bool encoded_auth_at(std::string_view text, std::size_t at, std::size_t i) {
  if (at == 0 || !(is_quote(text[at - 1]) || text[at - 1] == '_')) return false;
  if (i < text.size() && is_quote(text[i])) ++i;
  i = skip_blanks(text, i);
  if (i >= text.size() || (text[i] != ':' && text[i] != '=')) return false;
  i = skip_blanks(text, i + 1);
  if (i < text.size() && is_quote(text[i])) ++i;
  return decodes_to_user_password(run_at(text, i, is_base64_character, longest_value));
}

// --- encoded private keys -----------------------------------------------------------

// A PEM private key in base64, as kubeconfig's "client-key-data" and Kubernetes secrets
// hold it: the encoding of "-----BEGIN" whose first line names a private key.
bool has_encoded_private_key(std::string_view text) {
  constexpr std::string_view begin = "LS0tLS1CRUdJTi";  // "-----BEGIN" in base64
  for (std::size_t at = text.find(begin); at != npos; at = text.find(begin, at + begin.size())) {
    std::string_view head = run_at(text, at, [](char c) { return base64_value(c) >= 0; });
    head = head.substr(0, head.size() < 80 ? head.size() / 4 * 4 : 80);
    char bytes[60];
    const auto n = decode_base64(head, bytes, sizeof bytes);
    if (n && std::string_view(bytes, *n).find("PRIVATE KEY-----") != npos) return true;
  }
  return false;
}

// --- webhooks and bot tokens ---------------------------------------------------------

bool is_path_character(char c) { return is_ascii_alnum(c) || c == '/' || c == '-' || c == '_' || c == '@'; }

// A webhook address: the service's path followed by at least two segments, the last a
// generated secret (the documentation's "XXXXXXXX" has no digit).
bool webhook_path_at(std::string_view text, std::size_t, std::size_t value) {
  std::string_view path = run_at(text, value, is_path_character, longest_value);
  while (!path.empty() && path.back() == '/') path.remove_suffix(1);
  const std::size_t slash = path.rfind('/');
  return slash != npos && looks_generated(path.substr(slash + 1), 16);
}

bool is_token_character(char c) { return is_ascii_alnum(c) || c == '-' || c == '_' || c == '.'; }

// A Discord bot token: three dotted base64url parts, the first the bot's numeric id
// (17 digits or more), the second six characters, the third at least 27.
bool is_discord_token(std::string_view word) {
  const std::size_t first = word.find('.');
  if (first == npos) return false;
  const std::size_t second = word.find('.', first + 1);
  if (second == npos || word.find('.', second + 1) != npos) return false;
  if (first < 23 || first > 28 || second - first - 1 != 6 || word.size() - second - 1 < 27) return false;
  char id[24];
  const auto n = decode_base64(word.substr(0, first / 4 * 4), id, sizeof id);
  if (!n || *n < 17) return false;
  for (std::size_t i = 0; i < *n; ++i)
    if (!is_digit(id[i])) return false;
  return true;
}

// A Telegram bot token: the bot's number (8 to 10 digits), ":" and 30 to 45 characters
// of base64url with both letter cases (35 today; the documentation's example has 34).
bool is_telegram_token_at(std::string_view text, std::size_t colon) {
  std::size_t start = colon;
  while (start > 0 && colon - start < 11 && is_digit(text[start - 1])) --start;
  if (colon - start < 8 || colon - start > 10 || !starts_word(text, start)) return false;
  const std::string_view secret =
      run_at(text, colon + 1, [](char c) { return is_ascii_alnum(c) || c == '-' || c == '_'; });
  if (secret.size() < 30 || secret.size() > 45) return false;
  bool upper = false, lower = false;
  for (char ch : secret) {
    upper = upper || is_upper(ch);
    lower = lower || is_lower(ch);
  }
  return upper && lower;
}

// Both tokens are found from a byte most text has few of, searched for with memchr:
// Telegram's from its ":", Discord's from the first of its two dots.
std::optional<SecretKind> bot_token_in(std::string_view text) {
  for (std::size_t colon = text.find(':'); colon != npos; colon = text.find(':', colon + 1))
    if (is_telegram_token_at(text, colon)) return SecretKind{Type::ServiceKey, "a Telegram bot"};
  constexpr std::size_t longest_id = 28;
  std::size_t word_end = 0;  // where the last word looked at ended: each word is read once
  for (std::size_t dot = text.find('.'); dot != npos; dot = text.find('.', dot + 1)) {
    if (dot < word_end) continue;
    std::size_t start = dot;
    while (start > 0 && dot - start <= longest_id && is_token_character(text[start - 1])) --start;
    if (start > 0 && is_token_character(text[start - 1])) continue;  // a longer word
    const std::string_view word = run_at(text, start, is_token_character, longest_value);
    word_end = start + word.size();
    if ((word[0] == 'M' || word[0] == 'N' || word[0] == 'O') && is_discord_token(word))
      return SecretKind{Type::ServiceKey, "a Discord bot"};
  }
  return std::nullopt;
}

// --- connection strings and signed addresses ------------------------------------------

bool is_value_character(char c) {
  return is_ascii_alnum(c) || c == '+' || c == '/' || c == '=' || c == '%' || c == '-' || c == '_' ||
         c == '.';
}

// A connection string's key: "AccountKey=..." as a field of its own.
bool field_value_at(std::string_view text, std::size_t at, std::size_t value) {
  return starts_word(text, at) && looks_generated(run_at(text, value, is_value_character, longest_value), 20);
}

// A signed address's signature: a query parameter.
bool query_value_at(std::string_view text, std::size_t at, std::size_t value) {
  if (at == 0 || (text[at - 1] != '?' && text[at - 1] != '&' && text[at - 1] != ';')) return false;
  return looks_generated(run_at(text, value, is_value_character, longest_value), 20);
}

// --- passwords on command lines -----------------------------------------------------

enum class Tool {
  None,
  Curl,
  MySql,
  SshPass,
  RegistryLogin,
  Redis,
  Ldap,
  Mongo,
  SmbClient,
  SqlCmd,
  OpenSsl,
  Wget
};

struct ToolName {
  std::string_view name;
  Tool tool;
};
constexpr ToolName tool_names[] = {
    {"curl", Tool::Curl},           {"mysql", Tool::MySql},       {"mysqldump", Tool::MySql},
    {"mysqladmin", Tool::MySql},    {"mysqlimport", Tool::MySql}, {"mysqlshow", Tool::MySql},
    {"mysqlcheck", Tool::MySql},    {"mariadb", Tool::MySql},     {"mariadb-dump", Tool::MySql},
    {"sshpass", Tool::SshPass},     {"redis-cli", Tool::Redis},   {"ldapsearch", Tool::Ldap},
    {"ldapmodify", Tool::Ldap},     {"ldapadd", Tool::Ldap},      {"ldapdelete", Tool::Ldap},
    {"ldapwhoami", Tool::Ldap},     {"ldappasswd", Tool::Ldap},   {"ldapcompare", Tool::Ldap},
    {"mongo", Tool::Mongo},         {"mongosh", Tool::Mongo},     {"mongodump", Tool::Mongo},
    {"mongorestore", Tool::Mongo},  {"mongoexport", Tool::Mongo}, {"mongoimport", Tool::Mongo},
    {"smbclient", Tool::SmbClient}, {"sqlcmd", Tool::SqlCmd},     {"openssl", Tool::OpenSsl},
    {"wget", Tool::Wget},
};
// Tools whose "login" subcommand takes a registry password.
constexpr std::string_view registry_tools[] = {"docker", "podman", "nerdctl", "buildah",
                                               "skopeo", "helm",   "oras"};

struct PasswordOption {
  Tool tool;
  std::string_view option;
  bool attached;                  // the password may follow the option directly: "-pS3cret"
  bool next;                      // or be the next word: "-p S3cret"
  char user_mark;                 // not 0: the value is user, this mark, password ("bob:pw", "bob%pw")
  std::string_view value_prefix;  // what comes before the password in the value ("pass:")
};
constexpr PasswordOption password_options[] = {
    {Tool::Curl, "-u", true, true, ':', {}},
    {Tool::Curl, "--user", false, true, ':', {}},
    {Tool::Curl, "-U", true, true, ':', {}},
    {Tool::Curl, "--proxy-user", false, true, ':', {}},
    {Tool::MySql, "-p", true, false, 0, {}},
    {Tool::SshPass, "-p", true, true, 0, {}},
    {Tool::RegistryLogin, "-p", false, true, 0, {}},
    {Tool::RegistryLogin, "--password", false, true, 0, {}},
    {Tool::Redis, "-a", false, true, 0, {}},
    {Tool::Redis, "--pass", false, true, 0, {}},
    {Tool::Ldap, "-w", false, true, 0, {}},
    {Tool::Mongo, "-p", false, true, 0, {}},
    {Tool::Mongo, "--password", false, true, 0, {}},
    {Tool::SmbClient, "-U", false, true, '%', {}},
    {Tool::SqlCmd, "-P", false, true, 0, {}},
    {Tool::OpenSsl, "-passin", false, true, 0, "pass:"},
    {Tool::OpenSsl, "-passout", false, true, 0, "pass:"},
    {Tool::OpenSsl, "-pass", false, true, 0, "pass:"},
    {Tool::OpenSsl, "-k", false, true, 0, {}},
    {Tool::Wget, "--password", false, true, 0, {}},
    {Tool::Wget, "--http-password", false, true, 0, {}},
    {Tool::Wget, "--ftp-password", false, true, 0, {}},
    {Tool::Wget, "--proxy-password", false, true, 0, {}},
};

std::string_view without_quotes(std::string_view v) {
  if (v.size() >= 2 && is_quote(v.front()) && v.back() == v.front()) return v.substr(1, v.size() - 2);
  return v;
}

// A password as a command line holds it: not a placeholder, a variable, a substitution
// or a template's name in capitals ("-pPASSWORD", "-u USER:PASS").
bool is_command_password(std::string_view v, const PasswordOption& option) {
  v = without_quotes(v);
  if (!option.value_prefix.empty()) {
    if (!v.starts_with(option.value_prefix)) return false;
    v.remove_prefix(option.value_prefix.size());
  }
  if (option.user_mark != 0) {
    const std::size_t mark = v.find(option.user_mark);
    if (mark == npos || mark == 0) return false;
    v.remove_prefix(mark + 1);
  }
  if (v.size() < 4 || v.front() == '-' || is_placeholder(v)) return false;
  bool lower = false, digit = false;
  for (char ch : v) {
    lower = lower || is_lower(ch);
    digit = digit || is_digit(ch);
  }
  return lower || digit;
}

// A command's name without its folder: "/usr/bin/mysql" is "mysql".
std::string_view program_name(std::string_view word) {
  const std::size_t slash = word.rfind('/');
  return slash == npos ? word : word.substr(slash + 1);
}

Tool tool_named(std::string_view word) {
  word = program_name(word);
  for (const ToolName& t : tool_names)
    if (word == t.name) return t.tool;
  return Tool::None;
}

bool is_registry_tool(std::string_view word) {
  word = program_name(word);
  for (std::string_view name : registry_tools)
    if (word == name) return true;
  return false;
}

}  // namespace

bool has_command_password(std::string_view line) {
  // Every password below follows an option.
  bool option = false;
  for (std::size_t dash = line.find('-'); dash != npos && !option; dash = line.find('-', dash + 1))
    option = dash > 0 && is_white_space_byte(line[dash - 1]);
  if (!option) return false;
  Tool tool = Tool::None;
  bool registry_tool = false;
  const PasswordOption* waiting = nullptr;  // an option whose password is the next word
  std::size_t i = 0;
  while (i < line.size()) {
    i = skip_blanks(line, i);
    if (i >= line.size()) break;
    const std::string_view word = run_at(line, i, [](char c) { return !is_white_space_byte(c); });
    i += word.size();
    if (waiting) {
      if (is_command_password(word, *waiting)) return true;
      waiting = nullptr;
      continue;
    }
    // A pipe or a list ends the command.
    if (word == "|" || word == "||" || word == "&&" || word == ";") {
      tool = Tool::None;
      registry_tool = false;
      continue;
    }
    if (const Tool named = tool_named(word); named != Tool::None) {
      tool = named;
      continue;
    }
    if (is_registry_tool(word)) {
      registry_tool = true;
      continue;
    }
    if (registry_tool && word == "login") {
      tool = Tool::RegistryLogin;
      continue;
    }
    if (tool == Tool::None || word.size() < 2 || word[0] != '-') continue;
    for (const PasswordOption& option : password_options) {
      if (option.tool != tool || !word.starts_with(option.option)) continue;
      if (word.size() == option.option.size()) {
        if (option.next) waiting = &option;
        break;
      }
      const std::string_view rest = word.substr(option.option.size());
      // "--password=..." is a secret-named assignment, found elsewhere.
      if (option.attached && option.option.size() == 2 && is_command_password(rest, option)) return true;
    }
  }
  return false;
}

namespace {

// --- Wi-Fi codes ------------------------------------------------------------------

// "WIFI:T:WPA;S:home;P:the password;;", the text of a network's QR code: a "P:" field
// that is not empty. Fields end at a ";" that no backslash escapes.
bool wifi_password_at(std::string_view text, std::size_t, std::size_t i) {
  const std::size_t stop = text.size() - i > longest_value ? i + longest_value : text.size();
  while (i < stop && text[i] != '\n' && text[i] != '\r') {
    const std::size_t field = i;
    std::size_t end = i;
    while (end < stop && text[end] != ';' && text[end] != '\n' && text[end] != '\r')
      end += text[end] == '\\' && end + 1 < stop ? 2 : 1;
    const std::string_view value = text.substr(field, end - field);
    if (value.size() > 2 && (value[0] == 'P' || value[0] == 'p') && value[1] == ':' &&
        !is_placeholder(value.substr(2)))
      return true;
    if (end >= stop || text[end] != ';' || value.empty()) break;  // ";;" ends the code
    i = end + 1;
  }
  return false;
}

// --- bearer values in headers -------------------------------------------------------

bool is_token68_character(char c) {
  return is_ascii_alnum(c) || c == '-' || c == '.' || c == '_' || c == '~' || c == '+' || c == '/' ||
         c == '=';
}

// An opaque credential after a scheme word: 16 characters or more, letters and digits,
// no placeholder.
bool is_opaque_credential(std::string_view v) { return looks_generated(v, 16); }

// "Authorization: Bearer 0123abcd...", "authorization": "token ...", in a header, a
// command or a JSON member: whatever the value's shape, it is the credential.
bool authorization_value_at(std::string_view text, std::size_t, std::size_t i) {
  if (i < text.size() && is_quote(text[i])) ++i;
  i = skip_blanks(text, i);
  if (i >= text.size() || text[i] != ':') return false;
  i = skip_blanks(text, i + 1);
  if (i < text.size() && is_quote(text[i])) ++i;
  std::size_t after_scheme = npos;
  for (std::string_view scheme : {std::string_view("bearer "), std::string_view("token ")})
    if (starts_with_any_case(text.substr(i), scheme)) after_scheme = i + scheme.size();
  if (after_scheme == npos) return false;
  return is_opaque_credential(
      run_at(text, skip_blanks(text, after_scheme), is_token68_character, longest_value));
}

// --- the markers, all in one pass ----------------------------------------------------

struct Marker {
  std::string_view text;  // compared in any letter case
  bool (*holds)(std::string_view text, std::size_t at, std::size_t value);
  Type type;
  std::string_view label;
};
constexpr Marker markers[] = {
    {"basic ", basic_credentials_at, Type::Password, {}},
    {"auth", encoded_auth_at, Type::Password, {}},
    {"authorization", authorization_value_at, Type::SessionToken, {}},
    {"WIFI:", wifi_password_at, Type::Password, {}},
    {"hooks.slack.com/services/", webhook_path_at, Type::ServiceKey, "a Slack webhook"},
    {"hooks.slack.com/workflows/", webhook_path_at, Type::ServiceKey, "a Slack webhook"},
    {"discord.com/api/webhooks/", webhook_path_at, Type::ServiceKey, "a Discord webhook"},
    {"discordapp.com/api/webhooks/", webhook_path_at, Type::ServiceKey, "a Discord webhook"},
    {".webhook.office.com/webhookb2/", webhook_path_at, Type::ServiceKey, "a Microsoft Teams webhook"},
    // Azure connection strings: storage accounts, Service Bus and Event Hubs.
    {"AccountKey=", field_value_at, Type::ServiceKey, "an Azure storage"},
    {"SharedAccessKey=", field_value_at, Type::ServiceKey, "an Azure access"},
    // Signed addresses: whoever holds one has the access it grants until it expires.
    {"sig=", query_value_at, Type::SessionToken, {}},
    {"X-Amz-Signature=", query_value_at, Type::SessionToken, {}},
    {"X-Goog-Signature=", query_value_at, Type::SessionToken, {}},
};

std::optional<SecretKind> marked_credential_in(std::string_view text) {
  // For each byte, the markers whose first (second) character it is in either letter
  // case, a bit each.
  static_assert(std::size(markers) <= 32);
  auto table = [](std::size_t position) {
    std::array<std::uint32_t, 256> t{};
    for (std::size_t k = 0; k < std::size(markers); ++k) {
      const char c = markers[k].text[position];
      const char other = is_lower(c) ? static_cast<char>(c - 'a' + 'A') : ascii_lower(c);
      t[static_cast<unsigned char>(c)] |= 1u << k;
      t[static_cast<unsigned char>(other)] |= 1u << k;
    }
    return t;
  };
  static const auto starting_with = table(0);
  static const auto with_second = table(1);
  for (std::size_t at = 0; at + 1 < text.size(); ++at) {
    std::uint32_t candidates = starting_with[static_cast<unsigned char>(text[at])];
    if (candidates == 0) continue;
    // Most letters that could start a marker are not followed by its second letter.
    candidates &= with_second[static_cast<unsigned char>(text[at + 1])];
    if (candidates == 0) continue;
    const std::string_view rest = text.substr(at);
    for (std::size_t k = 0; candidates != 0; ++k, candidates >>= 1) {
      const Marker& m = markers[k];
      if ((candidates & 1u) != 0 && starts_with_any_case(rest, m.text) &&
          m.holds(text, at, at + m.text.size()))
        return SecretKind{m.type, m.label};
    }
  }
  return std::nullopt;
}

// --- an AWS secret access key alone ---------------------------------------------------

// 40 characters of base64 (no "="): both letter cases and a digit, "+" or "/". Names
// and words of that length are rejected by their runs of small letters: a random key
// rarely has a run longer than nine, or more than three runs of four or more.
bool looks_like_aws_secret(std::string_view c) {
  if (c.size() != 40) return false;
  bool upper = false, lower = false, other = false;
  std::size_t run = 0, longest = 0, long_runs = 0;
  for (char ch : c) {
    if (!is_ascii_alnum(ch) && ch != '+' && ch != '/') return false;
    upper = upper || is_upper(ch);
    lower = lower || is_lower(ch);
    other = other || !(is_upper(ch) || is_lower(ch));
    run = is_lower(ch) ? run + 1 : 0;
    longest = run > longest ? run : longest;
    long_runs += run == 4;
  }
  return upper && lower && other && longest <= 9 && long_runs <= 3;
}

}  // namespace

std::optional<std::size_t> decode_base64(std::string_view in, char* out, std::size_t capacity) {
  while (!in.empty() && in.back() == '=') in.remove_suffix(1);
  std::size_t n = 0;
  unsigned bits = 0;
  int pending = 0;
  for (char c : in) {
    const int v = base64_value(c);
    if (v < 0) return std::nullopt;
    bits = ((bits << 6) | static_cast<unsigned>(v)) & 0xFFFFu;
    pending += 6;
    if (pending >= 8) {
      pending -= 8;
      if (n == capacity) return std::nullopt;
      out[n++] = static_cast<char>((bits >> pending) & 0xFFu);
    }
  }
  return n;
}

std::optional<SecretKind> credential_inside(std::string_view text) {
  if (has_encoded_private_key(text)) return SecretKind{Type::PrivateKey, {}};
  if (auto kind = marked_credential_in(text)) return kind;
  return bot_token_in(text);
}

std::optional<SecretKind> lone_credential(std::string_view candidate, bool after_bearer) {
  if (looks_like_aws_secret(candidate)) return SecretKind{Type::ServiceKey, "an AWS secret access key"};
  if (after_bearer && run_at(candidate, 0, is_token68_character).size() == candidate.size() &&
      is_opaque_credential(candidate))
    return SecretKind{Type::SessionToken, {}};
  return std::nullopt;
}

}  // namespace larkspan::secret_scan
