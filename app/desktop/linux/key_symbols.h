#pragma once
// The key names of canonical shortcut specs ("V", "7", "F5", "Space", "Backquote", ...)
// as X key symbols, which are also GDK key values.
#include <string>

namespace larkspan::linux_backend {

// NoSymbol (0) for a name that is not a key of the grammar.
unsigned long keysym_of(const std::string& key);

}  // namespace larkspan::linux_backend
