// The card networks' issuer prefixes and lengths (ISO/IEC 7812 issuer identification
// numbers as the networks publish them), for numbers written in one piece.
#include <cstddef>

#include "secret_scan.h"

namespace larkspan::secret_scan {
namespace {

struct IssuerRange {
  unsigned low;            // the first prefix of the range
  unsigned high;           // the last
  unsigned char digits;    // how many digits the prefixes have
  unsigned char shortest;  // the card numbers' lengths
  unsigned char longest;
  bool visa_lengths;  // 13, 16 or 19 digits only
};

constexpr IssuerRange issuer_ranges[] = {
    {4, 4, 1, 13, 19, true},         // Visa
    {51, 55, 2, 16, 16, false},      // Mastercard
    {2221, 2720, 4, 16, 16, false},  // Mastercard
    {34, 34, 2, 15, 15, false},      // American Express
    {37, 37, 2, 15, 15, false},      // American Express
    {6011, 6011, 4, 16, 19, false},  // Discover
    {644, 649, 3, 16, 19, false},    // Discover
    {65, 65, 2, 16, 19, false},      // Discover
    {62, 62, 2, 16, 19, false},      // UnionPay
    {3528, 3589, 4, 16, 19, false},  // JCB
    {300, 305, 3, 14, 19, false},    // Diners Club
    {36, 36, 2, 14, 19, false},      // Diners Club
    {38, 39, 2, 16, 19, false},      // Diners Club
    {2200, 2204, 4, 16, 19, false},  // Mir
    {5018, 5018, 4, 13, 19, false},  // Maestro
    {5020, 5020, 4, 13, 19, false},  // Maestro
    {5038, 5038, 4, 13, 19, false},  // Maestro
    {5893, 5893, 4, 13, 19, false},  // Maestro
    {6304, 6304, 4, 13, 19, false},  // Maestro
    {6759, 6759, 4, 13, 19, false},  // Maestro
    {6761, 6763, 4, 13, 19, false},  // Maestro
    {60, 60, 2, 16, 16, false},      // RuPay
    {508, 508, 3, 16, 16, false},    // RuPay
    {9792, 9792, 4, 16, 16, false},  // Troy
};

}  // namespace

bool has_card_issuer_shape(const char* digits, std::size_t count) {
  // The number's first one to four digits as numbers.
  unsigned prefixes[5] = {0, 0, 0, 0, 0};
  for (std::size_t k = 1; k <= 4 && k <= count; ++k)
    prefixes[k] = prefixes[k - 1] * 10 + static_cast<unsigned>(digits[k - 1] - '0');
  for (const IssuerRange& r : issuer_ranges) {
    if (count < r.shortest || count > r.longest) continue;
    if (r.visa_lengths && count != 13 && count != 16 && count != 19) continue;
    if (prefixes[r.digits] >= r.low && prefixes[r.digits] <= r.high) return true;
  }
  return false;
}

}  // namespace larkspan::secret_scan
