#pragma once
// The per-user data folder: the roaming application-data known folder joined with the
// application identifier. Not created here; the first save creates it.
#include <filesystem>

#include "larkspan/result.h"

namespace larkspan::win32 {

Result<std::filesystem::path> roaming_data_folder();

}  // namespace larkspan::win32
