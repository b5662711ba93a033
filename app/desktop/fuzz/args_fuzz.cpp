// The command-argument decoding on a fuzzed command name and argument text (the input
// split at its first NUL byte): the strict reading, every getter on every member and on
// the names the commands use, and the settings patch. Every sentence goes back to the
// page inside a JSON answer, so it must be valid UTF-8 whatever the page sent.
#include <initializer_list>
#include <string>

#include "commands/args.h"
#include "fuzz_check.h"
#include "larkspan/settings_change.h"
#include "larkspan/strict_json.h"
#include "larkspan/unicode.h"

using namespace larkspan;

namespace {

template <class T>
void check_sentence(const Result<T>& result) {
  if (!result) fuzz::check(is_valid_utf8(result.error().message), "sentence is valid UTF-8");
}

void try_getters(const desktop::Args& args, std::string_view key) {
  check_sentence(args.id(key));
  check_sentence(args.index(key));
  check_sentence(args.int32(key));
  check_sentence(args.number(key));
  check_sentence(args.boolean(key));
  check_sentence(args.text(key));
  auto object = args.object(key);
  check_sentence(object);
  if (object) check_sentence(decode_patch(*object));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto [command, text] = fuzz::split_pair(fuzz::as_text(data, size));
  fuzz::check(is_valid_utf8(desktop::shown_name(command)), "shown name is valid UTF-8");
  auto args = desktop::Args::parse(command, text);
  check_sentence(args);
  if (!args) return 0;
  for (std::string_view key : {"id", "index", "x", "y", "text", "patch", "on", "query"}) {
    try_getters(*args, key);
  }
  // The members the page actually sent, whatever their names.
  auto parsed = parse_strict_json(text);
  if (parsed && parsed->is_object()) {
    for (const auto& [key, value] : parsed->items()) try_getters(*args, key);
  }
  return 0;
}
