#include "quick/quick_paste.h"

#include "quick/quick_worker.h"

namespace larkspan::desktop::quick {

QuickPaste::QuickPaste() = default;
QuickPaste::~QuickPaste() = default;

}  // namespace larkspan::desktop::quick
