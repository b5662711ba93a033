// Secrets inside larger texts: the shapes people copy around a secret (configuration
// files, headers, commands, addresses, JSON) are refused with the sentence of what they
// hold; the texts developers copy every day are kept.
#include <string>

#include <gtest/gtest.h>

#include "larkspan/policy.h"

namespace larkspan {
namespace {

const std::string ghp = "ghp_R8mQ2vXk7LpT4nWz9YcB1sJd6HfA3uGe0KoN";
const std::string jwt = "eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxMjM0In0.c2lnbmF0dXJl";
const std::string slack = "xoxb-2748391056-4820193746501-Zq7RmT2vXk9LpW4nYcB8sJd6";
const std::string aws_id = "AKIAIOSFODNN7EXAMPLE";
const std::string aws_secret = "wJalrXUtnFEMI/K7MDENG/bPxRfiCYEXAMPLEKEY";

const std::string github_key = "Skipped — looked like a GitHub key";
const std::string session_token = "Skipped — looked like a session token";
const std::string password = "Skipped — looked like a password";
const std::string private_key = "Skipped — looked like a private key";
const std::string card = "Skipped — looked like a card number";

std::string verdict(std::string_view text) {
  auto kind = detect_secret(text);
  return kind ? sentence(Refusal::looks_like(*kind)) : std::string("(kept)");
}

TEST(SecretsInside, ShapesAroundASecretAreRefused) {
  struct Case {
    std::string text;
    std::string sentence;
  } cases[] = {
      // JSON, with either quote kind, trailing commas, CRLF and indentation.
      {"{\"token\": \"" + ghp + "\"}", github_key},
      {"{'token': '" + ghp + "'}", github_key},
      {"  \"token\": \"" + ghp + "\",", github_key},
      {"{\r\n  \"user\": \"bob\",\r\n  \"token\": \"" + ghp + "\",\r\n}", github_key},
      {"{\"Authorization\": \"Bearer " + jwt + "\"}", session_token},
      // YAML and .env files.
      {"github:\n  token: " + ghp + "\n", github_key},
      {"github:\r\n    token: '" + ghp + "'\r\n", github_key},
      {"APP_ENV=production\nGITHUB_TOKEN=" + ghp + "\nPORT=8080\n", github_key},
      {"DEBUG=false\r\nDB_HOST=db\r\nDB_PASSWORD=Tr0ub4dor&3\r\n", password},
      // Headers and commands.
      {"curl -H \"Authorization: Bearer " + ghp + "\" https://api.github.com/user", github_key},
      {"curl -H 'Authorization: Bearer " + jwt + "' https://api.local/me", session_token},
      {"Authorization: token " + ghp, github_key},
      {"export GITHUB_TOKEN=" + ghp + ";", github_key},
      {"export GITHUB_TOKEN=\"" + ghp + "\"; npm publish", github_key},
      // Credentials in an address.
      {"https://alice:s3cret@host.internal/repo.git", password},
      {"postgres://app:pw@db/app", password},
      {"DATABASE_URL=postgres://app:pw@db:5432/app?sslmode=disable", password},
      {"redis://:hunter22@cache.local:6379/0", password},
      {"  git clone 'https://bob:Xy9-kL2@git.corp.net/team/repo.git'", password},
      // AWS: the credentials file, the environment pair, the secret on its own line.
      {"[default]\naws_access_key_id = " + aws_id + "\naws_secret_access_key = " + aws_secret + "\n",
       "Skipped — looked like an AWS access key"},
      {"[default]\r\naws_secret_access_key = " + aws_secret + "\r\n", password},
      {"export AWS_SECRET_ACCESS_KEY=" + aws_secret, password},
      {"AWS_SECRET_ACCESS_KEY=\"" + aws_secret + "\",", password},
      {"Secret access key\n" + aws_secret + "\n", password},
      {"Secret access key:\t" + aws_secret, password},
      {"aws_secret_access_key\n\n  " + aws_secret, password},
      // Secret-named values in other syntaxes.
      {"password: Tr0ub4dor&3", password},
      {"  'client_secret': 'f8e7d6c5b4a39281',", password},
      {"const apiKey = \"k3y-9f8e7d6c\";", password},
      {"db.password=s3cr3t!", password},
      {"DJANGO_SECRET_KEY='django-insecure-9x!k2@p'", password},
      {"mysql --user=root --password=R00t!pass db", password},
      {"GITHUB_TOKEN := \"gh-9f8e7d6c5b4a\"", password},
      {"https://api.local/v1?user=bob&token=a8f3c9d2e1b7&page=2", password},
      // A Slack token in a sentence; a PuTTY key; card numbers with their expiry.
      {"Use " + slack + " for the bot, please.", "Skipped — looked like a Slack bot key"},
      {"PuTTY-User-Key-File-3: ssh-ed25519\nEncryption: none\nComment: work\nPublic-Lines: 2\n"
       "AAAAC3NzaC1lZDI1NTE5AAAAIHq5\nPrivate-Lines: 1\nAAAAIFxk\nPrivate-MAC: 5a4b\n",
       private_key},
      {"notes\n-----BEGIN OPENSSH PRIVATE KEY-----\nb3Bl\n-----END OPENSSH PRIVATE KEY-----\n", private_key},
      {"4111 1111 1111 1111 12/27 123", card},
      {"Card: 4111111111111111 exp 12/2027 cvc 123", card},
      {"Visa 4111-1111-1111-1111, expires 01/29", card},
      {"Amex: 3782 822463 10005", card},
      {"card\n5555 5555 5555 4444\n", card},
  };
  for (const Case& c : cases) EXPECT_EQ(verdict(c.text), c.sentence) << c.text;
}

TEST(SecretsInside, LookAlikesAreKept) {
  const std::string kept = "(kept)";
  const std::string cases[] = {
      // Names that start with a prefix, in code and prose.
      "echo ${npm_package_version}",
      // NOLINTNEXTLINE(bugprone-suspicious-missing-comma): one case, written over two lines
      "from huggingface_hub import hf_hub_download\npath = hf_hub_download(repo_id=\"gpt2\", "
      "filename=\"config.json\")",
      "if (token.startsWith(\"ghp_\") || token.startsWith(\"github_pat_\")) {",
      "Regions: ASIA-PACIFIC-2024, EU-WEST-1",
      "pip install sk-learn-contrib-metrics",
      "const sk = require('sk-build-tools-helper');",
      // Secret-named names without a value.
      "password = input(\"Password: \")\ntoken = os.environ[\"GITHUB_TOKEN\"]",
      "const token = process.env.GITHUB_TOKEN;",
      "self.password = password",
      "password: string;\ntoken?: Token;",
      "struct Login { token: Option<String>, password: &str }",
      "if (password == null || token != expected) return;",
      "def login(username, password=None):",
      "GITHUB_TOKEN=${{ secrets.GITHUB_TOKEN }}",
      "DB_PASSWORD=<your password>\nAPI_KEY=your-api-key\nSECRET=changeme\nTOKEN=****\nKEY=%API_KEY%",
      "password: \"\"\ntoken: xxx",
      "{\"password\": \"Password\", \"token\": \"Token\"}",
      "max_tokens: 4096",
      "IMAGE_REL_ARM_TOKEN = 0x0005,",
      "token_type last_token = token_type::uninitialized;",
      "random_device(const std::string& __token = \"/dev/urandom\")",
      "The password is stored as a salted hash.",
      "Reset your password\nEnter a new password below.",
      // Addresses without a password, or made for examples.
      "ssh://git@github.com:22/org/repo.git",
      "https://user:@host.local/path",
      "https://[::1]:8080/index.html",
      "https://user:pass@example.com/private",
      "redis://[[USERNAME:]PASSWORD@]HOST[:PORT]",
      "mailto:bob@mail.local",
      // Numbers that are no cards. (A 13-digit timestamp as the whole text still is, by
      // the whole-text rule; keeping it anyway is the way out.)
      "Built at 1718031234566 (2024-06-10)",
      "Call +1 415 555 0100 or 020 7946 0958",
      "ISBN 978-3-16-148410-0",
      "id 4111111111111111 of 12",
      "4111 1111 1111 1112 12/27",
      "Order 2024-06-10 12/27 total 1234.56",
  };
  for (const std::string& text : cases) EXPECT_EQ(verdict(text), kept) << text;
}

// What developers copy every day, none of which holds a secret.
TEST(SecretsInside, EverydayDeveloperTextsAreKept) {
  const std::string cases[] = {
      // Source code that mentions prefixes and secret names.
      // NOLINTNEXTLINE(bugprone-suspicious-missing-comma): one case, written over four lines
      "const PREFIXES = [\"ghp_\", \"gho_\", \"xoxb-\", \"sk_live_\", \"AKIA\"];\n"
      "export function isToken(s: string): boolean {\n"
      "  return PREFIXES.some((p) => s.startsWith(p));\n}\n",
      "fn check(password: &str, token: &Token) -> Result<(), Error> {\n"
      "    let hashed = hash(password)?;\n    verify(&hashed, &token.secret)\n}\n",
      "func Login(user, password string) error {\n\tif password == \"\" {\n\t\treturn ErrEmpty\n\t}\n"
      "\ttoken, err := issue(user)\n\treturn err\n}\n",
      "public String getPassword() { return password; }\nprivate char[] secret;\n",
      "    @Column(name = \"password_hash\", nullable = false)\n    private String passwordHash;\n",
      "class Config:\n    SECRET_KEY = os.environ.get(\"SECRET_KEY\")\n    API_TOKEN: str | None = None\n",
      "for (auto& token : tokens) {\n  if (token.kind == Kind::Secret) continue;\n}\n",
      // JSON logs, UUIDs, hashes.
      "{\"ts\":1718031234566,\"level\":\"info\",\"msg\":\"token refreshed\",\"user\":\"bob\"}\n"
      "{\"ts\":1718031234789,\"level\":\"warn\",\"msg\":\"retry\",\"attempt\":2}\n",
      "request 3f2504e0-4f89-11d3-9a0c-0305e82c3301 took 1718031234566 ms",
      "commit 9fceb02d0ae598e95dc970b74767f19372d61af8\nAuthor: Bob <bob@mail.local>\n",
      "\"node_modules/lodash\": {\n  \"version\": \"4.17.21\",\n  \"resolved\": "
      "\"https://registry.npmjs.org/lodash/-/lodash-4.17.21.tgz\",\n  \"integrity\": "
      "\"sha512-v2kDEe57lecTulaDIuNTPy3Ry4gLGJ6Z1O3vE1krgXZNrsQ+LFTGHVxVjcXPs17LhbZVGedAJv8XZ1tvj5FvSg==\"\n}"
      ",",
      // A base64 image in markdown, public keys, a certificate, minified script.
      "![dot](data:image/"
      "png;base64,"
      "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNkYPhfDwAChwGA60e6kgAAAABJRU5ErkJggg==)",
      "ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIHq5tHq2vQk3nYbW8xM0pL4rT7sU9dE1fG6hJ2kL3mN4 bob@laptop",
      "ssh-rsa AAAAB3NzaC1yc2EAAAADAQABAAABAQC7vbqajDhA9mk4zYq2X5jL0pR3sT8uV1wX6yZ9aB4cD7eF0gH3iJ6kL9mN2oP5 "
      "bob@host",
      "-----BEGIN PGP PUBLIC KEY BLOCK-----\n\nmQENBFzXo1kBCADHj8Yx2Lx9\n=Xk3c\n-----END PGP PUBLIC KEY "
      "BLOCK-----\n",
      "-----BEGIN CERTIFICATE-----\nMIICVjCCAb+gAwIBAgIFAIbQ7t4wDQYJKoZIhvcNAQEFBQAwJjEQMA4GA1UEAxMH\n"
      "VGVzdCBDQTESMBAGA1UEChMJZ2VudWEgbWJoMB4XDTEzMTAyMzA4MjI0MFoXDTMz\n-----END CERTIFICATE-----\n",
      "!function(e,t){\"use strict\";var n=e.token||t.auth,r={password:n.password,token:e.t};"
      "e.sk=function(o){return o.replace(/ghp_[A-Za-z0-9]{36}/g,\"***\")};}(window,document);",
      // Prose and documentation about secrets.
      "Set GITHUB_TOKEN in the repository secrets, then run `npm publish`.\n"
      "Tokens start with ghp_ and are 40 characters long.",
      "password: the password of the account (required)\ntoken: a personal access token",
      "| name | value |\n|---|---|\n| password | ******** |\n| token | <redacted> |",
  };
  for (const std::string& text : cases) EXPECT_EQ(verdict(text), "(kept)") << text;
}

TEST(SecretsInside, OnlyLookalikeRefusalsCanBeKeptAnyway) {
  EXPECT_TRUE(can_keep_anyway(Refusal::looks_like({SecretKind::Type::OneTimeCode, {}})));
  EXPECT_TRUE(can_keep_anyway(Refusal::looks_like({SecretKind::Type::Password, {}})));
  EXPECT_FALSE(can_keep_anyway(Refusal::too_big(70000, 65536)));
  EXPECT_FALSE(can_keep_anyway(Refusal::opted_out()));
  EXPECT_FALSE(can_keep_anyway(Refusal::already_at_top()));
}

}  // namespace
}  // namespace larkspan
