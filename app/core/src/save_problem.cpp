#include "larkspan/save_problem.h"

namespace larkspan {
namespace {

// Why, after the dash; nothing where the system gave no reason a user can act on.
const char* reason(Fault fault) {
  switch (fault) {
    case Fault::DiskFull:
      return " — the disk is full.";
    case Fault::NotAllowed:
      return " — its folder can't be written to.";
    case Fault::Other:
      break;
  }
  return ".";
}

}  // namespace

std::optional<std::string> save_problem(const std::optional<Error>& history,
                                        const std::optional<Error>& settings) {
  if (history)
    return std::string("Your history can't be saved") + reason(history->fault) +
           " New copies are kept until Larkspan quits.";
  if (settings)
    return std::string("Your settings can't be saved") + reason(settings->fault) +
           " Changes last until Larkspan quits.";
  return std::nullopt;
}

}  // namespace larkspan
