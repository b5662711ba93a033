#pragma once
// The per-user data folder: the local application-data known folder joined with the
// application identifier. The clipboard history stays on this device: the roaming
// folder, which roaming profiles and folder redirection copy to servers and other
// machines, is not used. Not created here; the first save creates it.
#include <filesystem>

#include "larkspan/result.h"

namespace larkspan::win32 {

Result<std::filesystem::path> local_data_folder();

// Where earlier versions kept the files: the roaming application-data folder joined with
// the application identifier.
Result<std::filesystem::path> roaming_data_folder();

// Moves the files of an earlier version's folder `from` into `to`, once: only when `from`
// exists and `to` does not. `from` is removed when it is left empty. A failure is
// returned; whatever was not moved stays where it was.
Status move_earlier_data(const std::filesystem::path& from, const std::filesystem::path& to);

// The data folder of the running program: the local one, after moving an earlier
// version's roaming files there (a failed move is logged and the local folder used).
Result<std::filesystem::path> data_folder();

}  // namespace larkspan::win32
