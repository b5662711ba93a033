#pragma once
// The per-user data folder: the local application-data known folder joined with the
// application identifier. The clipboard history stays on this device: the roaming
// folder, which roaming profiles and folder redirection copy to servers and other
// machines, is not used. Not created here; the first save creates it.
#include <cstdint>
#include <filesystem>

#include "larkspan/data_file.h"
#include "larkspan/result.h"

namespace larkspan::win32 {

Result<std::filesystem::path> local_data_folder();

// Where earlier versions kept the files: the roaming application-data folder joined with
// the application identifier.
Result<std::filesystem::path> roaming_data_folder();

// Moves what an earlier version left in `from` (its roaming folder) into `to`, file by
// file, and removes `from` once it is empty. Called at every start by the copy that owns
// the data folder, before anything else uses it, so a file that could not be moved (held
// open by another program) moves at a later start. A file already in `to` is never
// replaced by an older one: of the two, the older is kept beside the newer under a name
// of its own ("settings.json.older-<stamp>") and a line says so. Each file that cannot be
// moved is one "clip: " line; the rest go on.
void move_earlier_data(const std::filesystem::path& from, const std::filesystem::path& to,
                       std::int64_t now_ms);

// How the files of the data folder `to` are read: a file missing there whose earlier
// version's copy is still in `from` (it could not be moved at this start) is not taken
// for missing, but as one that cannot be read and cannot be moved aside, so that nothing
// replaces it with defaults or an empty history before it moves in.
DataFileAccess earlier_data_access(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace larkspan::win32
