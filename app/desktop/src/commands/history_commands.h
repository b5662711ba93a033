#pragma once
namespace larkspan::desktop {
class CommandTable;
// clip_list, clip_paste, clip_pin, clip_unpin, clip_remove, clip_clear, clip_pause,
// clip_keep, clip_state, open_accessibility.
void register_history_commands(CommandTable& table);
}  // namespace larkspan::desktop
