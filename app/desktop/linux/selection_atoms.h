#pragma once
// What both ends of the CLIPBOARD selection need from the X server, set up in one
// place: the reader (clipboard.cpp) and the owner (selection_owner.cpp) each hold a
// connection of their own, a hidden window to convert through, and these atoms.
#include "x11.h"

namespace larkspan::linux_backend {

struct SelectionAtoms {
  Atom clipboard = None;        // CLIPBOARD
  Atom targets = None;          // TARGETS
  Atom timestamp = None;        // TIMESTAMP
  Atom utf8 = None;             // UTF8_STRING
  Atom text_plain = None;       // text/plain;charset=utf-8
  Atom text = None;             // TEXT
  Atom incr = None;             // INCR, the incremental transfer's type
  Atom password_hint = None;    // x-kde-passwordManagerHint, set by password managers
  Atom reader_property = None;  // LARKSPAN_SELECTION, where the reader's conversions land
  Atom stamp_property = None;   // LARKSPAN_TIMESTAMP, appended to for the server's time
};

// All of them, in one round trip.
SelectionAtoms intern_selection_atoms(Display* display);

// An unmapped 1x1 window on the root that is told about changes of its own properties
// (conversions and incremental transfers arrive as property changes).
Window make_selection_window(Display* display);

}  // namespace larkspan::linux_backend
