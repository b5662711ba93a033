#include "selection_atoms.h"

#include <array>
#include <utility>

namespace larkspan::linux_backend {

namespace {

constexpr std::array<std::pair<const char*, Atom SelectionAtoms::*>, 10> atom_names{{
    {"CLIPBOARD", &SelectionAtoms::clipboard},
    {"TARGETS", &SelectionAtoms::targets},
    {"TIMESTAMP", &SelectionAtoms::timestamp},
    {"UTF8_STRING", &SelectionAtoms::utf8},
    {"text/plain;charset=utf-8", &SelectionAtoms::text_plain},
    {"TEXT", &SelectionAtoms::text},
    {"INCR", &SelectionAtoms::incr},
    {"x-kde-passwordManagerHint", &SelectionAtoms::password_hint},
    {"LARKSPAN_SELECTION", &SelectionAtoms::reader_property},
    {"LARKSPAN_TIMESTAMP", &SelectionAtoms::stamp_property},
}};

}  // namespace

SelectionAtoms intern_selection_atoms(Display* display) {
  std::array<char*, atom_names.size()> names{};
  for (std::size_t i = 0; i < names.size(); ++i) {
    // Xlib's parameter is not const, but the names are only read.
    names[i] = const_cast<char*>(atom_names[i].first);
  }
  std::array<Atom, atom_names.size()> found{};
  SelectionAtoms atoms;
  if (XInternAtoms(display, names.data(), static_cast<int>(names.size()), False, found.data()) == 0)
    return atoms;
  for (std::size_t i = 0; i < found.size(); ++i) atoms.*(atom_names[i].second) = found[i];
  return atoms;
}

Window make_selection_window(Display* display) {
  Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
  XSelectInput(display, window, PropertyChangeMask);
  return window;
}

}  // namespace larkspan::linux_backend
