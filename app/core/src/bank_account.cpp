// IBANs (ISO 13616): a country code, two check digits and the country's account number,
// in one piece or in the printed groups of four. The country fixes the length (the
// lengths below are those of the IBAN registry), and the check digits make the whole
// number leave 1 when divided by 97 (ISO 7064 MOD 97-10): a wrong digit is kept.
#include <array>
#include <cstddef>
#include <string_view>

#include "secret_scan.h"

namespace larkspan::secret_scan {
namespace {

struct CountryLength {
  std::string_view country;
  unsigned char length;
};
constexpr CountryLength iban_lengths[] = {
    {"AD", 24}, {"AE", 23}, {"AL", 28}, {"AT", 20}, {"AZ", 28}, {"BA", 20}, {"BE", 16}, {"BG", 22},
    {"BH", 22}, {"BI", 27}, {"BR", 29}, {"BY", 28}, {"CH", 21}, {"CR", 22}, {"CY", 28}, {"CZ", 24},
    {"DE", 22}, {"DJ", 27}, {"DK", 18}, {"DO", 28}, {"EE", 20}, {"EG", 29}, {"ES", 24}, {"FI", 18},
    {"FK", 18}, {"FO", 18}, {"FR", 27}, {"GB", 22}, {"GE", 22}, {"GI", 23}, {"GL", 18}, {"GR", 27},
    {"GT", 28}, {"HN", 28}, {"HR", 21}, {"HU", 28}, {"IE", 22}, {"IL", 23}, {"IQ", 23}, {"IS", 26},
    {"IT", 27}, {"JO", 30}, {"KW", 30}, {"KZ", 20}, {"LB", 28}, {"LC", 32}, {"LI", 21}, {"LT", 20},
    {"LU", 20}, {"LV", 21}, {"LY", 25}, {"MC", 27}, {"MD", 24}, {"ME", 22}, {"MK", 19}, {"MN", 20},
    {"MR", 27}, {"MT", 31}, {"MU", 30}, {"NI", 28}, {"NL", 18}, {"NO", 15}, {"OM", 23}, {"PK", 24},
    {"PL", 28}, {"PS", 29}, {"PT", 25}, {"QA", 29}, {"RO", 24}, {"RS", 22}, {"RU", 33}, {"SA", 24},
    {"SC", 31}, {"SD", 18}, {"SE", 24}, {"SI", 19}, {"SK", 24}, {"SM", 27}, {"SO", 23}, {"ST", 25},
    {"SV", 28}, {"TL", 23}, {"TN", 24}, {"TR", 26}, {"UA", 29}, {"VA", 22}, {"VG", 24}, {"XK", 20},
    {"YE", 30},
};

// The IBAN length of a country code, 0 for a country without IBANs.
std::size_t iban_length(char a, char b) {
  auto pair_index = [](char first, char second) {
    return static_cast<std::size_t>(first - 'A') * 26 + static_cast<std::size_t>(second - 'A');
  };
  static const auto table = [&] {
    std::array<unsigned char, std::size_t{26} * 26> t{};
    for (const CountryLength& c : iban_lengths) t[pair_index(c.country[0], c.country[1])] = c.length;
    return t;
  }();
  return table[pair_index(a, b)];
}

bool is_iban_character(char c) { return is_upper(c) || is_digit(c); }

// The remainder of the number read from the account part first and the country code
// and check digits last, letters as 10 to 35.
bool passes_mod97(const char* iban, std::size_t n) {
  unsigned remainder = 0;
  auto add = [&](char c) {
    remainder = is_digit(c) ? (remainder * 10 + static_cast<unsigned>(c - '0')) % 97
                            : (remainder * 100 + static_cast<unsigned>(c - 'A' + 10)) % 97;
  };
  for (std::size_t k = 4; k < n; ++k) add(iban[k]);
  for (std::size_t k = 0; k < 4; ++k) add(iban[k]);
  return remainder == 1;
}

}  // namespace

bool has_iban(std::string_view text) {
  for (std::size_t i = 0; i + 4 <= text.size(); ++i) {
    if (!is_upper(text[i]) || !is_upper(text[i + 1]) || !is_digit(text[i + 2]) || !is_digit(text[i + 3]))
      continue;
    if (i > 0 && is_ascii_alnum(text[i - 1])) continue;
    const std::size_t length = iban_length(text[i], text[i + 1]);
    if (length == 0) continue;
    // The characters in one piece, or with one space after every group of four.
    char iban[34];
    std::size_t n = 0;
    std::size_t k = i;
    while (n < length && k < text.size()) {
      if (is_iban_character(text[k])) {
        iban[n++] = text[k++];
      } else if (text[k] == ' ' && n % 4 == 0 && k + 1 < text.size() && is_iban_character(text[k + 1])) {
        ++k;
      } else {
        break;
      }
    }
    if (n != length || (k < text.size() && is_ascii_alnum(text[k]))) continue;
    if (passes_mod97(iban, n)) return true;
  }
  return false;
}

}  // namespace larkspan::secret_scan
