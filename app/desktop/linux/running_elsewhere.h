#pragma once
// What a second start says when the data folder is held by a copy in another session
// of the same user (another login), which it cannot ask to show its window.

namespace larkspan::linux_backend {

// The "clip: " line, and a desktop notification where the session has a notification
// service (nothing more when it has none).
void tell_running_elsewhere();

}  // namespace larkspan::linux_backend
