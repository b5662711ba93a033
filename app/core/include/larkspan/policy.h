#pragma once
// The capture policy's content tests and its refusal sentences. The rules that need the
// history (already seen, paused, newest item) are applied by History::add in their fixed
// order; everything here is pure and free of state.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace larkspan {

// What a text looked like.
struct SecretKind {
  // Password: credentials in an address, or a value assigned to a name that says it is
  // a secret ("DB_PASSWORD=...", "\"client_secret\": \"...\""), Basic credentials, a
  // password on a command line or in a Wi-Fi code. RecoveryCode: a list of two-factor
  // recovery or backup codes. BankAccount: an IBAN. SeedPhrase: a wallet's BIP-39 words.
  enum class Type {
    CardNumber,
    OneTimeCode,
    PrivateKey,
    SessionToken,
    ServiceKey,
    Password,
    RecoveryCode,
    BankAccount,
    SeedPhrase
  };
  Type type = Type::CardNumber;
  // ServiceKey only: the label of the matching prefix row or credential shape, e.g. "a
  // Stripe live" (static storage).
  std::string_view label;

  bool operator==(const SecretKind&) const = default;
};

// Why a reading was refused.
struct Refusal {
  // AlreadyPinned: the text is one of the pins, which stays where it is.
  enum class Type { TooBig, OptedOut, AlreadyAtTop, AlreadyPinned, LooksLike };
  Type type = Type::AlreadyAtTop;
  std::uint64_t size = 0;       // TooBig: the reading's size in bytes
  std::uint64_t max_bytes = 0;  // TooBig: the limit in bytes
  SecretKind secret;            // LooksLike

  static Refusal too_big(std::uint64_t size, std::uint64_t max_bytes) {
    return {Type::TooBig, size, max_bytes, {}};
  }
  static Refusal opted_out() { return {Type::OptedOut, 0, 0, {}}; }
  static Refusal already_at_top() { return {Type::AlreadyAtTop, 0, 0, {}}; }
  static Refusal already_pinned() { return {Type::AlreadyPinned, 0, 0, {}}; }
  static Refusal looks_like(SecretKind kind) { return {Type::LooksLike, 0, 0, kind}; }

  bool operator==(const Refusal&) const = default;
};

// Whether the user may keep the refused text all the same: only a text that merely
// looked like a secret. Too big and opted-out texts never are.
bool can_keep_anyway(const Refusal& refusal);

// One row of the service-key table: a vendor's published credential prefix and the
// label used in the refusal sentence.
struct ServiceKeyPrefix {
  std::string_view prefix;
  std::string_view label;
};
// The rows in the order they are tried.
extern const ServiceKeyPrefix service_key_prefixes[32];

// The content detectors. First the whole-text ones, in order: private key, session
// token, service key, card number (in one piece only with a card network's prefix and
// length), one-time code, an unlabelled AWS secret key or bearer value. Then the ones
// that look inside a larger text, in order: private-key blocks (PuTTY's too), session
// tokens and service keys on a line or anywhere between delimiters, credentials with a
// shape of their own (encoded private keys, Basic credentials, bearer headers, Wi-Fi
// passwords, webhooks, connection strings, signed addresses, bot tokens), credentials in
// an address, values of secret-named assignments and passwords on command lines, card
// numbers in groups or followed by an expiry, IBANs, recovery-code lists, seed phrases.
// The first that fires decides. Each is a linear scan; no regular expressions.
std::optional<SecretKind> detect_secret(std::string_view text);

// The part of a text the token detectors look at: trimmed, with a leading
// "Authorization: Bearer " or "Bearer " (in any letter case) taken off, trimmed again.
// The token detectors also look inside one pair of matching quotes around it, or at the
// value of one assignment ("NAME=value", "export NAME=value", "name: value").
std::string_view token_candidate(std::string_view text);

// The sentence shown for a refusal.
std::string sentence(const Refusal& refusal);

}  // namespace larkspan
