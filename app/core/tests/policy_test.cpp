#include "larkspan/policy.h"

#include <string>

#include <gtest/gtest.h>

namespace larkspan {
namespace {

using Type = SecretKind::Type;

std::optional<Type> kind_of(std::string_view text) {
  auto kind = detect_secret(text);
  return kind ? std::optional<Type>(kind->type) : std::nullopt;
}

std::string refusal_text(std::string_view text) {
  auto kind = detect_secret(text);
  return kind ? sentence(Refusal::looks_like(*kind)) : std::string("(kept)");
}

TEST(DetectSecret, ContentDetectorsAndTheirBoundaries) {
  struct Case {
    std::string text;
    std::optional<Type> kind;
  } cases[] = {
      // Private keys: both markers anywhere, in any order.
      {"-----BEGIN RSA PRIVATE KEY-----\nMIIE\n-----END RSA PRIVATE KEY-----", Type::PrivateKey},
      {"-----BEGIN OPENSSH PRIVATE KEY-----\nb3Bl\n-----END OPENSSH PRIVATE KEY-----", Type::PrivateKey},
      {"x PRIVATE KEY----- then -----BEGIN", Type::PrivateKey},
      {"-----BEGIN PUBLIC KEY-----\nMIIB\n-----END PUBLIC KEY-----", std::nullopt},
      {"PRIVATE KEY-----", std::nullopt},
      // Session tokens (compact JWT).
      {"eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxMjM0In0.c2ln", Type::SessionToken},
      {"Authorization: Bearer eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxMjM0In0.c2ln", Type::SessionToken},
      {"YWJjZGVmZ2g.eyJzdWIiOiIxMjM0In0.c2ln", std::nullopt},  // header is not "{"
      {"eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxMjM0In0", std::nullopt},
      {"eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxMjM0In0.c2ln.more", std::nullopt},
      {"eyJhbGciOiJIUzI1NiJ9.eyJzdWIi.", std::nullopt},           // empty signature
      {"eyJhbGci.eyJzdWIiOiIxMjM0In0.c2ln", Type::SessionToken},  // 8 characters suffice
      {"eyJhbGc.eyJzdWIiOiIxMjM0In0.c2ln", std::nullopt},
      // Card numbers: 13 to 19 digits passing Luhn, spaces and hyphens anywhere.
      {"4111 1111 1111 1111", Type::CardNumber},
      {"4111-1111-1111-1111", Type::CardNumber},
      {"4111111111111111", Type::CardNumber},
      {"41-11 11--11 1111 1111", Type::CardNumber},
      {"4222222222222", Type::CardNumber},
      {"4111 1111 1111 1112", std::nullopt},
      {"123456789015", std::nullopt},               // passes Luhn, but only 12 digits
      {"4111 1111 1111 1111 x", Type::CardNumber},  // not the whole text, but grouped inside it
      // One-time codes: 4 to 8 plain digits.
      {"123456", Type::OneTimeCode},
      {"0012", Type::OneTimeCode},
      {"12345678", Type::OneTimeCode},
      {"  123456\n", Type::OneTimeCode},
      {"123", std::nullopt},
      {"123456789", std::nullopt},
      {"12 34", std::nullopt},
      {"12-34", std::nullopt},
      {"\u0661\u0662\u0663\u0664", std::nullopt},  // non-ASCII digits
      // The Bearer word is taken off first.
      {"Bearer 123456", Type::OneTimeCode},
      {"Authorization:   Bearer 4111 1111 1111 1111", Type::CardNumber},
      {"Authorization: Basic 123456", std::nullopt},
      {"Bearer  123456", Type::OneTimeCode},  // trimmed again after the word
      {"Bearer\t123456", std::nullopt},       // the word needs exactly one space
      {"", std::nullopt},
      {"hello world", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(kind_of(c.text), c.kind) << c.text;
}

TEST(DetectSecret, EveryServiceKeyRowNeedsTwelveMoreAllowedCharacters) {
  ASSERT_EQ(std::size(service_key_prefixes), 32u);
  const std::size_t lengths[32] = {3, 8, 8, 8, 6, 4, 4, 4, 4, 4, 11, 6, 5, 5, 5,  5,
                                   4, 4, 4, 5, 4, 6, 6, 3, 3, 7, 7,  7, 4, 4, 16, 8};
  for (std::size_t row = 0; row < 32; ++row) {
    const ServiceKeyPrefix& p = service_key_prefixes[row];
    EXPECT_EQ(p.prefix.size(), lengths[row]) << row + 1;
    const std::string prefix(p.prefix);
    auto kind = detect_secret(prefix + "A1b2C3d4+/=_");
    ASSERT_TRUE(kind) << prefix;
    EXPECT_EQ(kind->type, Type::ServiceKey);
    EXPECT_EQ(kind->label, p.label) << prefix;
    EXPECT_FALSE(detect_secret(prefix + "A1b2C3d4E5f")) << prefix;     // 11 more
    EXPECT_FALSE(detect_secret(prefix + "A1b2C3 d4E5f6x")) << prefix;  // a space
    EXPECT_FALSE(detect_secret(prefix + "A1b2C3d4E5f6\u00E9")) << prefix;
  }
  // Case-sensitive, at the very start of the candidate only.
  EXPECT_FALSE(detect_secret("SK-A1b2C3d4E5f6"));
  EXPECT_FALSE(detect_secret("xsk-A1b2C3d4E5f6"));
  EXPECT_TRUE(detect_secret("Bearer ghp_A1b2C3d4E5f6G7h8"));
}

TEST(Sentence, WordForWord) {
  EXPECT_EQ(sentence(Refusal::too_big(65537, 65536)), "Too big to keep — 64 KB, the limit is 64 KB");
  EXPECT_EQ(sentence(Refusal::too_big(200000, 65536)), "Too big to keep — 195 KB, the limit is 64 KB");
  EXPECT_EQ(sentence(Refusal::opted_out()), "Skipped — the app you copied from asked not to be recorded");
  EXPECT_EQ(sentence(Refusal::already_at_top()), "Already at the top");
  EXPECT_EQ(refusal_text("4111 1111 1111 1111"), "Skipped — looked like a card number");
  EXPECT_EQ(refusal_text("123456"), "Skipped — looked like a one-time code");
  EXPECT_EQ(refusal_text("-----BEGIN PRIVATE KEY-----\n-----END PRIVATE KEY-----"),
            "Skipped — looked like a private key");
  EXPECT_EQ(refusal_text("eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxMjM0In0.c2ln"),
            "Skipped — looked like a session token");
  EXPECT_EQ(refusal_text("sk_live_4eC39HqLyjWDarjtT1zdp7dc"), "Skipped — looked like a Stripe live key");
  EXPECT_EQ(refusal_text("AKIAIOSFODNN7EXAMPLE"), "Skipped — looked like an AWS access key");
  EXPECT_EQ(refusal_text("ASIAIOSFODNN7EXAMPLE"), "Skipped — looked like an AWS session key");
  EXPECT_EQ(refusal_text("hf_abcdefghijklmnopqrstuvwxyz"), "Skipped — looked like a Hugging Face key");
  EXPECT_EQ(refusal_text("npm_abcdefghijklmnopqrstuvwxyz"), "Skipped — looked like an npm key");
  // Three dotted parts, but the first is too short for a session token.
  EXPECT_EQ(refusal_text("SG.abcdefghijklmnopqrstuv.ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopq"),
            "Skipped — looked like a SendGrid key");
}

TEST(TokenCandidate, StripsOneBearerWord) {
  EXPECT_EQ(token_candidate("  Authorization:  Bearer  abc \n"), "abc");
  EXPECT_EQ(token_candidate("Bearer abc"), "abc");
  EXPECT_EQ(token_candidate("Authorization: Basic abc"), "Authorization: Basic abc");
  EXPECT_EQ(token_candidate("Bearer Bearer abc"), "Bearer abc");
  // Header names and the scheme are case-insensitive.
  EXPECT_EQ(token_candidate("bearer abc"), "abc");
  EXPECT_EQ(token_candidate("AUTHORIZATION: BEARER abc"), "abc");
  EXPECT_EQ(token_candidate("authorization: bearer abc"), "abc");
}

TEST(DetectSecret, SecretsInTheirUsualWrappings) {
  const std::string ghp = "ghp_A1b2C3d4E5f6G7h8";
  const std::string jwt = "eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxMjM0In0.c2ln";
  struct Case {
    std::string text;
    std::optional<Type> kind;
  } cases[] = {
      // An armoured PGP private key, whose label ends in "BLOCK-----".
      {"-----BEGIN PGP PRIVATE KEY BLOCK-----\n\nlQOYBF\n-----END PGP PRIVATE KEY BLOCK-----",
       Type::PrivateKey},
      {"-----BEGIN PGP PUBLIC KEY BLOCK-----\n\nmQENBF\n-----END PGP PUBLIC KEY BLOCK-----", std::nullopt},
      // One pair of matching quotes.
      {"\"" + ghp + "\"", Type::ServiceKey},
      {"'sk-A1b2C3d4E5f6G7h8'", Type::ServiceKey},
      {"`" + jwt + "`", Type::SessionToken},
      // Unmatched or doubled quotes are no wrapping, but the key is found between them.
      {"\"" + ghp + "'", Type::ServiceKey},
      {"\"\"" + ghp + "\"\"", Type::ServiceKey},
      // One assignment.
      {"GITHUB_TOKEN=" + ghp, Type::ServiceKey},
      {"export OPENAI_API_KEY=sk-A1b2C3d4E5f6G7h8", Type::ServiceKey},
      {"export OPENAI_API_KEY=\"sk-A1b2C3d4E5f6G7h8\"", Type::ServiceKey},
      {"token: " + ghp, Type::ServiceKey},
      {"\"token\": \"" + ghp + "\"", Type::ServiceKey},
      {"api-key = " + jwt, Type::SessionToken},
      {"  JWT=" + jwt + "\n", Type::SessionToken},
      // ... but only the token tests look inside a wrapping: no one-time codes there.
      {"PORT=8080", std::nullopt},
      {"\"123456\"", std::nullopt},
      {"GITHUB_TOKEN=${{ secrets.GITHUB_TOKEN }}", std::nullopt},
      // Keys and grouped card numbers are also found anywhere inside a text.
      {"card: 4111 1111 1111 1111", Type::CardNumber},
      {"GITHUB_TOKEN=" + ghp + " # mine", Type::ServiceKey},
      {"A=1 B=" + ghp, Type::ServiceKey},
      {"token: ghp_short", std::nullopt},
      {"note: see the docs", std::nullopt},
      // Authorization and Bearer in any letter case.
      {"authorization: bearer " + ghp, Type::ServiceKey},
      {"AUTHORIZATION: BEARER " + jwt, Type::SessionToken},
      {"bearer 123456", Type::OneTimeCode},
      {"authorization: basic 123456", std::nullopt},
      // Card digits grouped by the spaces web pages use.
      {"4111\u00A01111\u00A01111\u00A01111", Type::CardNumber},
      {"4111\u202F1111\u202F1111\u202F1111", Type::CardNumber},
      {"4111\u20091111\u20091111\u20091111", Type::CardNumber},
      {"4111\u00A01111\u00A01111\u00A01112", std::nullopt},  // fails Luhn
      {"4111\u20031111\u20031111\u20031111", std::nullopt},  // an em space is no separator
      {"1234\u00A05678", std::nullopt},                      // no one-time code either
      {"4111 1111 1111 1111 1111", std::nullopt},            // twenty digits
  };
  for (const Case& c : cases) EXPECT_EQ(kind_of(c.text), c.kind) << c.text;
  EXPECT_EQ(refusal_text("GITHUB_TOKEN=" + ghp), "Skipped — looked like a GitHub key");
}

}  // namespace
}  // namespace larkspan
