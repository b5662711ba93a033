#pragma once
// The desktop's accessibility switch: the IsEnabled flag of the accessibility bus's
// launcher (org.a11y.Status on org.a11y.Bus). Browsers, Electron and Qt read it at start
// and then report their text and caret on the accessibility bus; GTK always does.
#include "larkspan/result.h"

namespace larkspan::linux_backend {

// Asks the launcher, on the session bus, to set the flag; main thread. An error when
// there is no session bus; the launcher's own refusal, which arrives later, is logged.
Status set_desktop_accessibility(bool on);

}  // namespace larkspan::linux_backend
