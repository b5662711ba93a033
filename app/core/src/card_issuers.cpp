// The card networks' issuer prefixes and lengths (ISO/IEC 7812 issuer identification
// numbers as the networks publish them), for numbers written in one piece.
#include <cstddef>
#include <string_view>

#include "secret_scan.h"

namespace larkspan::secret_scan {
namespace {

struct IssuerRange {
  std::string_view low;   // the first prefix of the range
  std::string_view high;  // the last, as many digits as `low`
  unsigned char shortest;
  unsigned char longest;
  bool visa_lengths;  // 13, 16 or 19 digits only
};

constexpr IssuerRange issuer_ranges[] = {
    {"4", "4", 13, 19, true},         // Visa
    {"51", "55", 16, 16, false},      // Mastercard
    {"2221", "2720", 16, 16, false},  // Mastercard
    {"34", "34", 15, 15, false},      // American Express
    {"37", "37", 15, 15, false},      // American Express
    {"6011", "6011", 16, 19, false},  // Discover
    {"644", "649", 16, 19, false},    // Discover
    {"65", "65", 16, 19, false},      // Discover
    {"62", "62", 16, 19, false},      // UnionPay
    {"3528", "3589", 16, 19, false},  // JCB
    {"300", "305", 14, 19, false},    // Diners Club
    {"36", "36", 14, 19, false},      // Diners Club
    {"38", "39", 16, 19, false},      // Diners Club
    {"2200", "2204", 16, 19, false},  // Mir
    {"5018", "5018", 13, 19, false},  // Maestro
    {"5020", "5020", 13, 19, false},  // Maestro
    {"5038", "5038", 13, 19, false},  // Maestro
    {"5893", "5893", 13, 19, false},  // Maestro
    {"6304", "6304", 13, 19, false},  // Maestro
    {"6759", "6759", 13, 19, false},  // Maestro
    {"6761", "6763", 13, 19, false},  // Maestro
    {"60", "60", 16, 16, false},      // RuPay
    {"508", "508", 16, 16, false},    // RuPay
    {"9792", "9792", 16, 16, false},  // Troy
};

}  // namespace

bool has_card_issuer_shape(const char* digits, std::size_t count) {
  const std::string_view number(digits, count);
  for (const IssuerRange& r : issuer_ranges) {
    if (count < r.shortest || count > r.longest) continue;
    if (r.visa_lengths && count != 13 && count != 16 && count != 19) continue;
    const std::string_view prefix = number.substr(0, r.low.size());
    if (prefix >= r.low && prefix <= r.high) return true;
  }
  return false;
}

}  // namespace larkspan::secret_scan
