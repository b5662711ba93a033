// Runs the capture policy's secret detectors over ordinary text (licences, package
// documentation, C and C++ headers found on this machine) cut into the pieces people copy:
// single lines and paragraphs. Every refusal there is a false positive; the program
// prints how many pieces were refused, by sentence, with the first few of each.
//
//   policy_corpus [folder-or-file ...]   (default: /usr/share/common-licenses
//                                          /usr/share/doc /usr/include)
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "larkspan/policy.h"
#include "larkspan/unicode.h"

namespace {

namespace fs = std::filesystem;
using larkspan::detect_secret;
using larkspan::Refusal;

constexpr std::uintmax_t largest_file = 4u << 20;
constexpr std::size_t largest_paragraph = 16u << 10;
constexpr std::size_t examples_per_sentence = 40;

struct Tally {
  std::size_t files = 0;
  std::size_t pieces = 0;
  std::uintmax_t bytes = 0;
  std::map<std::string, std::size_t> refused;
  std::map<std::string, std::vector<std::string>> examples;

  void offer(std::string_view piece, const fs::path& from) {
    if (larkspan::trim(piece).empty()) return;
    ++pieces;
    bytes += piece.size();
    auto kind = detect_secret(piece);
    if (!kind) return;
    const std::string why = larkspan::sentence(Refusal::looks_like(*kind));
    ++refused[why];
    auto& shown = examples[why];
    if (shown.size() < examples_per_sentence) {
      std::string line(piece.substr(0, 160));
      for (char& c : line)
        if (c == '\n' || c == '\r' || c == '\t') c = ' ';
      shown.push_back(from.string() + ": " + line);
    }
  }
};

// Plain text only: not compressed, no NUL byte, valid UTF-8.
bool is_text(const std::string& bytes) {
  return bytes.find('\0') == std::string::npos && larkspan::is_valid_utf8(bytes);
}

void take_file(const fs::path& path, Tally& tally) {
  std::error_code ec;
  const auto size = fs::file_size(path, ec);
  if (ec || size == 0 || size > largest_file) return;
  const auto ext = path.extension().string();
  if (ext == ".gz" || ext == ".xz" || ext == ".bz2" || ext == ".zst" || ext == ".png" || ext == ".jpg")
    return;
  std::ifstream in(path, std::ios::binary);
  std::ostringstream buffer;
  buffer << in.rdbuf();
  const std::string bytes = buffer.str();
  if (!is_text(bytes)) return;
  ++tally.files;

  // Each line on its own, and each paragraph (lines up to a blank one) as a whole.
  std::size_t paragraph_start = 0;
  std::size_t start = 0;
  while (start <= bytes.size()) {
    std::size_t end = bytes.find('\n', start);
    if (end == std::string::npos) end = bytes.size();
    const std::string_view line(bytes.data() + start, end - start);
    tally.offer(line, path);
    const bool blank = larkspan::trim(line).empty();
    if (blank || end == bytes.size()) {
      const std::string_view paragraph(bytes.data() + paragraph_start, end - paragraph_start);
      // A one-line paragraph was offered as a line already.
      if (paragraph.find('\n') != std::string_view::npos && paragraph.size() <= largest_paragraph)
        tally.offer(paragraph, path);
      paragraph_start = end + 1;
    }
    start = end + 1;
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<fs::path> roots;
  for (int i = 1; i < argc; ++i) roots.emplace_back(argv[i]);
  if (roots.empty()) roots = {"/usr/share/common-licenses", "/usr/share/doc", "/usr/include"};

  Tally tally;
  for (const fs::path& root : roots) {
    std::error_code ec;
    if (fs::is_regular_file(root, ec)) {
      take_file(root, tally);
      continue;
    }
    for (fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec), end;
         !ec && it != end; it.increment(ec)) {
      std::error_code type_ec;
      if (it->is_regular_file(type_ec) && !it->is_symlink(type_ec)) take_file(it->path(), tally);
    }
  }

  std::size_t refused = 0;
  for (const auto& [why, count] : tally.refused) refused += count;
  std::printf("%zu text files, %zu pieces (lines and paragraphs), %.1f MB\n", tally.files, tally.pieces,
              static_cast<double>(tally.bytes) / 1e6);
  std::printf("refused: %zu (%.4f%%)\n", refused,
              tally.pieces ? 100.0 * static_cast<double>(refused) / static_cast<double>(tally.pieces) : 0.0);
  for (const auto& [why, count] : tally.refused) {
    std::printf("\n%zu x %s\n", count, why.c_str());
    for (const std::string& example : tally.examples[why]) std::printf("  %s\n", example.c_str());
  }
  return 0;
}
