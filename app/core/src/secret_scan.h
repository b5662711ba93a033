#pragma once
// What the secret detectors share: ASCII character tests, the judgement of a value as a
// literal secret, and the detectors that live in their own files (credentials in
// commands, headers and connection strings; bank account numbers; recovery codes;
// wallet seed phrases). Every detector is a linear scan without regular expressions.
#include <cstddef>
#include <optional>
#include <string_view>

#include "larkspan/policy.h"

namespace larkspan::secret_scan {

inline bool is_digit(char c) { return c >= '0' && c <= '9'; }
inline bool is_upper(char c) { return c >= 'A' && c <= 'Z'; }
inline bool is_lower(char c) { return c >= 'a' && c <= 'z'; }
inline bool is_ascii_alnum(char c) { return is_digit(c) || is_upper(c) || is_lower(c); }
inline char ascii_lower(char c) { return is_upper(c) ? static_cast<char>(c - 'A' + 'a') : c; }
inline bool is_white_space_byte(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; }

// Header names, schemes and most markers are compared without regard to ASCII case.
inline bool starts_with_any_case(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i)
    if (ascii_lower(text[i]) != ascii_lower(prefix[i])) return false;
  return true;
}
inline bool equals_any_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() && starts_with_any_case(a, b);
}

// Where `needle` (a short marker) next occurs from `from`, in any ASCII case, or npos.
// Linear in the text: the marker's length is a small constant.
inline std::size_t find_any_case(std::string_view text, std::string_view needle, std::size_t from) {
  const char first = ascii_lower(needle[0]);
  for (std::size_t i = from; i + needle.size() <= text.size(); ++i)
    if (ascii_lower(text[i]) == first && starts_with_any_case(text.substr(i), needle)) return i;
  return std::string_view::npos;
}

// Calls `visit(line)` for every line (without its "\r\n", "\n" or "\r") until it
// returns a kind.
template <typename Visit>
std::optional<SecretKind> each_line(std::string_view text, Visit visit) {
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = start;
    while (end < text.size() && text[end] != '\n' && text[end] != '\r') ++end;
    if (auto kind = visit(text.substr(start, end - start), end)) return kind;
    if (end < text.size() && text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ++end;
    start = end + 1;
  }
  return std::nullopt;
}

// What documentation and templates write where a secret goes: "<password>", "${TOKEN}",
// "****", "changeme", "your-token", ...
bool is_placeholder(std::string_view v);

// A value that is a literal secret rather than a word, a name or an expression; see
// policy.cpp.
bool is_real_value(std::string_view v, bool quoted);

// Standard or URL-safe base64 (padding optional) decoded into `out`, at most `capacity`
// bytes: the number of bytes, or nothing when `in` holds a character outside the
// alphabet or would decode to more than `capacity` bytes.
std::optional<std::size_t> decode_base64(std::string_view in, char* out, std::size_t capacity);

// Credentials inside a text that have a shape of their own: webhook addresses and bot
// tokens, cloud connection strings and signed addresses, encoded private keys, Basic
// credentials, passwords in Wi-Fi codes, bearer values in headers.
std::optional<SecretKind> credential_inside(std::string_view text);

// A whole text that is one credential without a label: an AWS secret access key, or an
// opaque value after a "Bearer " word (`after_bearer`).
std::optional<SecretKind> lone_credential(std::string_view candidate, bool after_bearer);

// A password on the command line of a tool that takes one: "mysql -pS3cret",
// "curl -u bob:S3cret", "sshpass -p S3cret", "docker login -p S3cret".
bool has_command_password(std::string_view line);

// An environment-file line assigning a plain word to a password's name ("DB_PASS=sunshine").
bool has_plain_env_password(std::string_view line);

// An IBAN (its country's length, the mod-97 check) alone or inside a text.
bool has_iban(std::string_view text);

// A list of recovery or backup codes: several codes of one shape making up the text.
bool has_recovery_codes(std::string_view text);

// Twelve or more words of the BIP-39 English list in a row, plain or numbered.
bool has_seed_phrase(std::string_view text);

// Whether `count` digits start the way a card of that length does (a card network's
// issuer prefix and one of its lengths).
bool has_card_issuer_shape(const char* digits, std::size_t count);

}  // namespace larkspan::secret_scan
