#pragma once
// What the windows and the tray say while the history or the settings cannot be saved:
// one sentence in the user's words, from the failure of the latest save.
#include <optional>
#include <string>

#include "larkspan/result.h"

namespace larkspan {

// The sentence for the failures of the latest history save and settings save (nothing
// for one that succeeded): the history's when both failed, as it is the bigger loss.
// Nothing when neither failed.
std::optional<std::string> save_problem(const std::optional<Error>& history,
                                        const std::optional<Error>& settings);

}  // namespace larkspan
