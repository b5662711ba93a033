// Secret families with shapes of their own: webhooks and bot tokens, cloud connection
// strings, passwords in commands and headers, unlabelled keys, prefixed tokens,
// recovery codes, bank account numbers and seed phrases. Each family's table holds the
// secrets and, beside them, the near misses that must be kept.
#include <string>

#include <gtest/gtest.h>

#include "larkspan/policy.h"

namespace larkspan {
namespace {

const std::string kept = "(kept)";
const std::string password = "Skipped — looked like a password";
const std::string session_token = "Skipped — looked like a session token";
const std::string private_key = "Skipped — looked like a private key";
const std::string recovery_code = "Skipped — looked like a recovery code";
const std::string bank_account = "Skipped — looked like a bank account number";
const std::string seed_phrase = "Skipped — looked like a wallet seed phrase";
const std::string one_time_code = "Skipped — looked like a one-time code";

std::string verdict(std::string_view text) {
  auto kind = detect_secret(text);
  return kind ? sentence(Refusal::looks_like(*kind)) : kept;
}

struct Case {
  std::string text;
  std::string sentence;
};

void expect_all(const std::vector<Case>& cases) {
  for (const Case& c : cases) EXPECT_EQ(verdict(c.text), c.sentence) << c.text;
}

TEST(SecretFamilies, WebhooksAndBotTokens) {
  expect_all({
      {"https://hooks.slack.com/services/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",
       "Skipped — looked like a Slack webhook key"},
      {"curl -X POST -d '{\"text\":\"hi\"}' https://hooks.slack.com/services/T024BE7LD/B08QK4C2N5F/"
       "k3YqL9vXp2RmT7wZ4nBc8sJd",
       "Skipped — looked like a Slack webhook key"},
      {"https://discord.com/api/webhooks/1187654321098765432/"
       "aB3dE5fG7hI9jK1lM3nO5pQ7rS9tU1vW3xY5zA7bC9dE1fG3hI5jK7lM9nO1pQ3r",
       "Skipped — looked like a Discord webhook key"},
      {"MTE4NzY1NDMyMTA5ODc2NTQzMg.GhT4xQ.k3YqL9vXp2RmT7wZ4nBc8sJdAeFg1HiJ2kLm",
       "Skipped — looked like a Discord bot key"},
      {"DISCORD_TOKEN=MTE4NzY1NDMyMTA5ODc2NTQzMg.GhT4xQ.k3YqL9vXp2RmT7wZ4nBc8sJdAeFg1HiJ2kLm",
       "Skipped — looked like a Discord bot key"},
      {"110201543:AAHdqTcvCH1vGWJxfSeofSAs0K5PALDsaw", "Skipped — looked like a Telegram bot key"},
      {"bot = Bot(\"5012345678:AAFk3YqL9vXp2RmT7wZ4nBc8sJdAeFg1HiJ\")",
       "Skipped — looked like a Telegram bot key"},
      // The documentation's webhook, ids and times.
      {"https://hooks.slack.com/services/T00000000/B00000000/XXXXXXXXXXXXXXXXXXXXXXXX", kept},
      {"https://hooks.slack.com/services/", kept},
      {"https://discord.com/api/webhooks/", kept},
      {"Started 12:34:56, build 20240610:release-candidate-notes-for-larkspan", kept},
      {"110201543:AAHdqTcvCH1vGWJxfSeofSAs0K", kept},  // too short
      {"YWJjZGVmZ2hpamtsbW5vcHFyc3R1dnd4.GhT4xQ.k3YqL9vXp2RmT7wZ4nBc8sJdAeFg1HiJ2kLm", kept},
  });
}

TEST(SecretFamilies, CloudConnectionStrings) {
  const std::string account_key =
      "q8Vd3kT2mZx9LpR4nW7yBc1sJf6HaU0eGiK5oN2rQ4tY7uI9wE3zX8cV1bM6nA5sD0fG2hJ4kL7==";
  // "-----BEGIN RSA PRIVATE KEY-----\nMIIEowIBAAKCAQEAx3k\n" and a certificate's opening.
  const std::string key_data = "LS0tLS1CRUdJTiBSU0EgUFJJVkFURSBLRVktLS0tLQpNSUlFb3dJQkFBS0NBUUVBeDNrCg==";
  const std::string certificate_data = "LS0tLS1CRUdJTiBDRVJUSUZJQ0FURS0tLS0tCk1JSUM=";
  expect_all({
      {"DefaultEndpointsProtocol=https;AccountName=larkdata;AccountKey=" + account_key +
           ";EndpointSuffix=core.windows.net",
       "Skipped — looked like an Azure storage key"},
      {"Endpoint=sb://lark.servicebus.windows.net/;SharedAccessKeyName=RootManageSharedAccessKey;"
       "SharedAccessKey=" +
           account_key,
       "Skipped — looked like an Azure access key"},
      {"https://larkdata.blob.core.windows.net/backups/db.tar?sv=2022-11-02&ss=b&srt=o&sp=r"
       "&se=2026-12-31T00:00:00Z&spr=https&sig=Xk9%2Bq3LmT7vR2pW8yZ4nB6cD1eF5gH0iJ3kL7mN9oP%3D",
       session_token},
      {"https://lark.s3.amazonaws.com/a.txt?X-Amz-Algorithm=AWS4-HMAC-SHA256&X-Amz-Expires=3600"
       "&X-Amz-Signature=4f1c8a9b2d3e7f6a5b4c3d2e1f0a9b8c7d6e5f4a3b2c1d0e9f8a7b6c5d4e3f2a",
       session_token},
      {"users:\n- name: admin\n  user:\n    client-certificate-data: " + certificate_data +
           "\n    client-key-data: " + key_data + "\n",
       private_key},
      {"{\"auths\": {\"https://index.docker.io/v1/\": {\"auth\": \"bGFya2JvdDpWcTgjbVQycEx4\"}}}", password},
      {"//registry.npmjs.org/:_auth=bGFya2JvdDpWcTgjbVQycEx4", password},
      // Names without values, placeholders, the documentation's pair, certificates only.
      {"DefaultEndpointsProtocol=https;AccountName=larkdata;AccountKey=<your-account-key>", kept},
      {"UseDevelopmentStorage=true", kept},
      {"https://larkdata.blob.core.windows.net/backups/db.tar?sig=abc", kept},
      {"https://shop.local/search?q=design&sig=verylongwordwithoutanydigits", kept},
      {"    client-certificate-data: " + certificate_data, kept},
      {"{\"auths\": {\"ghcr.io\": {}}, \"credsStore\": \"desktop\"}", kept},
      {"{\"auths\": {\"ghcr.io\": {\"auth\": \"dXNlcjpwYXNzd29yZA==\"}}}", kept},  // user:password
      {"\"author\": \"Lark <lark@mail.local>\"", kept},
  });
}

TEST(SecretFamilies, PasswordsInCommandsAndHeaders) {
  expect_all({
      {"Authorization: Basic ZGVwbG95Omg3R2sycFF6OQ==", password},
      {"curl -H 'Authorization: Basic ZGVwbG95Omg3R2sycFF6OQ==' https://api.internal/v1", password},
      {"curl -u deploy:h7Gk2pQz9 https://api.internal/v1/items", password},
      {"curl --user 'deploy:h7Gk2pQz9' https://api.internal/v1/items", password},
      {"mysql -h db.internal -u root -pR00tPass42 shop", password},
      {"sudo /usr/bin/mysqldump -uroot -psunshine42 shop > shop.sql", password},
      {"sshpass -p 'Summer2024!' ssh deploy@10.0.0.5", password},
      {"docker login -u larkbot -p dckr9Qx2LmT ghcr.io", password},
      {"DB_PASS=sunshine", password},
      {"export SMTP_PASS='marigold'", password},
      {"DB_HOST=db\nDB_USER=app\nDB_PASS=sunshine\n", password},
      {"WIFI:T:WPA;S:Larkspan Office;P:correct-horse-42;;", password},
      {"WIFI:S:Home;T:WPA;P:sunflower;H:false;;", password},
      // No password, a prompt, a variable, another option, the documentation's values.
      {"curl -u deploy https://api.internal/v1/items", kept},
      {"curl -u deploy: https://api.internal/v1/items", kept},
      {"curl -u \"$USER:$PASS\" https://api.internal/v1/items", kept},
      {"Authorization: Basic dXNlcjpwYXNzd29yZA==", kept},  // user:password
      {"Authorization: Basic 123456", kept},
      {"WWW-Authenticate: Basic realm=\"Larkspan\"", kept},
      {"mysql -u root -p shop", kept},
      {"mysql -u root -pPASSWORD shop", kept},
      {"docker run -p 8080:80 -u 1000:1000 nginx", kept},
      {"sshpass -f ~/.ssh/pass.txt ssh deploy@10.0.0.5", kept},
      {"DB_PASS=changeme", kept},
      {"DB_PASS=${DB_PASS}", kept},
      {"BYPASS=enabled", kept},
      {"PWD=/home/lark", kept},
      {"WIFI:T:nopass;S:Guest;;", kept},
      {"WIFI:S:Cafe;T:WPA;P:;;", kept},
  });
}

TEST(SecretFamilies, UnlabelledKeysAndBearerValues) {
  const std::string hex36 = "3f9a1c07b2e84d6fa5c3e1b9d7f20a4c6e8b";
  expect_all({
      {"wJalrXUtnFEMI/K7MDENG/bPxRfiCYEXAMPLEKEY", "Skipped — looked like an AWS secret access key"},
      {"  kT2mZx9LpR4nW7yBc1sJf6HaU0eGiK5oN2rQ4tY7\n", "Skipped — looked like an AWS secret access key"},
      {"Authorization: Bearer " + hex36, session_token},
      {"Bearer " + hex36, session_token},
      {"curl -H \"Authorization: Bearer " + hex36 + "\" https://api.internal/v1", session_token},
      {"{\"Authorization\": \"token " + hex36 + "\"}", session_token},
      // A git hash, a name, a base64 word of another length, placeholders.
      {"9fceb02d0ae598e95dc970b74767f19372d61af8", kept},
      {"getInstanceOfTheAbstractFactoryBuilder12", kept},
      {"wJalrXUtnFEMI/K7MDENG/bPxRfiCYEXAMPLEKE", kept},
      {"Authorization: Bearer <token>", kept},
      {"Authorization: Bearer $TOKEN", kept},
      {"curl -H \"Authorization: Bearer ${API_TOKEN}\" https://api.internal/v1", kept},
      {"Bearer tokens are described in RFC 6750.", kept},
  });
}

TEST(SecretFamilies, TokensWithKnownPrefixes) {
  expect_all({
      {"hvs.CAESIJlWh2kLmR8pQ3tXv9zBn4Yc7Ds1Fg6Hj0KaEb5", "Skipped — looked like a Vault key"},
      {"export VAULT_TOKEN=hvs.CAESIJlWh2kLmR8pQ3tXv9zBn4Yc7Ds1Fg6Hj0KaEb5",
       "Skipped — looked like a Vault key"},
      {"AGE-SECRET-KEY-1QQPQ9VFN6Z3X8K5T2LJ7W4RMHC0D9GYSAE8NUPF6VKTZ3QX5HJ2RLS0M7C",
       "Skipped — looked like an age secret key"},
      {"# created: 2026-01-01\n# public key: age1ql3z7hjy54pw3hyww5ayyfg7zqgvc7w3j2elw8zmrj2kg5sfn9aqmcac8p\n"
       "AGE-SECRET-KEY-1QQPQ9VFN6Z3X8K5T2LJ7W4RMHC0D9GYSAE8NUPF6VKTZ3QX5HJ2RLS0M7C\n",
       "Skipped — looked like an age secret key"},
      {"hvs.example", kept},
      {"age-keygen -o key.txt", kept},
      {"age1ql3z7hjy54pw3hyww5ayyfg7zqgvc7w3j2elw8zmrj2kg5sfn9aqmcac8p", kept},  // a public key
  });
}

TEST(SecretFamilies, RecoveryCodes) {
  const std::string github =
      "a4c12-3b161\n2dd27-2d137\n1c171-49d43\n9536b-3216f\ndaeeb-97572\n9fae9-23d5a\n4fd12-aabfe\n"
      "228f2-19e9c\nb0eb5-3f169\n47ccf-25ec8\n4d8db-c7425\n4770f-58904\ndba41-ecccc\n3fc16-26e53\n"
      "a1304-3b026\nc48bb-f33fe\n";
  const std::string google =
      "BACKUP VERIFICATION CODES\n\nlark@mail.local\n\n"
      "1. 7870 7927     6. 8459 0378\n2. 5109 1407     7. 3362 8654\n3. 2361 1674     8. 5926 2401\n"
      "4. 5613 4337     9. 8899 0443\n5. 7841 2645    10. 8652 4883\n\n"
      "* You can only use each backup code once.\n* Generated: Jun 10, 2026\n";
  expect_all({
      {github, recovery_code},
      {"Save these recovery codes:\n\n- 3f9a1-c07b2\n- 8e4d6-fa5c3\n- e1b9d-7f20a\n- 4c6e8-b12d3\n- "
       "9a0f5-77c1e\n",
       recovery_code},
      {google, recovery_code},
      // Hashes, dates, versions, numbers in prose, a list too short, one code repeated.
      {"5dd0d68a91\nc2a85a6b02\nb900c4a7f3\n04083be1c4\n04ebb04d55\n1a2b3c4d66\n7e8f9a0b77\n9c8d7e6f88\n",
       kept},
      {"2024-06-10\n2024-06-11\n2024-06-12\n2024-06-13\n2024-06-14\n2024-06-15\n2024-06-16\n2024-06-17\n",
       kept},
      {"Order 48213377 shipped.\nOrder 66501284 shipped.\nOrder 88120369 shipped.\n", kept},
      {"Recovery codes:\n3f9a1-c07b2\n8e4d6-fa5c3\n", kept},
      {"1234 5678\n1234 5678\n1234 5678\n1234 5678\n1234 5678\n1234 5678\n1234 5678\n1234 5678\n", kept},
  });
}

TEST(SecretFamilies, BankAccountNumbers) {
  expect_all({
      {"DE89 3704 0044 0532 0130 00", bank_account},
      {"NL91ABNA0417164300", bank_account},
      {"Please send the deposit to GB29 NWBK 6016 1331 9268 19 by Friday.", bank_account},
      {"IBAN: FR14 2004 1010 0505 0001 3M02 606\nBIC: PSSTFRPPPAR", bank_account},
      // A wrong check digit, a wrong length, a country without IBANs, a code in prose.
      {"DE89 3704 0044 0532 0130 01", kept},
      {"GB29NWBK60161331926818", kept},
      {"DE89 3704 0044 0532 0130 0", kept},
      {"US64 SVBK US6S 3300 9673 86", kept},
      {"The DE22 module ships with AB12 and CD34.", kept},
  });
}

TEST(SecretFamilies, WalletSeedPhrases) {
  const std::string twelve = "legal winner thank year wave sausage worth useful legal winner thank yellow";
  std::string numbered;
  const char* words[] = {"abandon", "ability",  "able",    "about", "above",    "absent",
                         "absorb",  "abstract", "absurd",  "abuse", "access",   "accident",
                         "account", "accuse",   "achieve", "acid",  "acoustic", "acquire",
                         "across",  "act",      "action",  "actor", "actress",  "actual"};
  for (int i = 0; i < 24; ++i)
    numbered += std::to_string(i + 1) + ". " + words[i] + (i % 4 == 3 ? "\n" : "   ");
  expect_all({
      {twelve, seed_phrase},
      {"Legal winner thank year wave sausage worth useful legal winner thank yellow\n", seed_phrase},
      {numbered, seed_phrase},
      {"1) legal\n2) winner\n3) thank\n4) year\n5) wave\n6) sausage\n7) worth\n8) useful\n9) legal\n"
       "10) winner\n11) thank\n12) yellow\n",
       seed_phrase},
      {"My backup words: " + twelve + " (keep safe)", seed_phrase},
      // English that uses the list's words, eleven words, words joined by commas.
      {"Please review the budget before the meeting and then call the office about the final draft.", kept},
      {"When winter comes we gather wood, light a fire and tell old stories until the morning.", kept},
      {"legal winner thank year wave sausage worth useful legal winner thank", kept},
      {"milk, bread, apple, orange, cheese, butter, coffee, sugar, salt, pepper, honey, rice", kept},
      // Far longer than any phrase: a text that happens to be made of list words.
      {"round 1: " + numbered + numbered, kept},
  });
}

// Look-alikes that an earlier round refused for nothing, and numbers with context.
TEST(SecretFamilies, NumbersWithMoreThanTheNumberAreKept) {
  expect_all({
      {"490154203237518", kept},                                   // an IMEI: 15 digits passing Luhn
      {"49-015420-323751-8", kept},                                // the same, as a phone shows it
      {"378282246310005", "Skipped — looked like a card number"},  // a 15-digit card network's
      {"npm_config_cache", kept},
      {"hf_hub_download", kept},
      {"npm_abcdefghijklmnopqrstuvwxyz", "Skipped — looked like an npm key"},
      // A lone number of 4 to 8 digits is a one-time code; with any context it is not.
      {"560001", one_time_code},
      {"Bengaluru 560001", kept},
      {"PIN: 560001", kept},
      {"560001, India", kept},
      {"port 8080", kept},
      {"2024-06-10", kept},
  });
}

}  // namespace
}  // namespace larkspan
