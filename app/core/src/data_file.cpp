#include "larkspan/data_file.h"

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <system_error>

namespace larkspan {

Result<std::optional<std::string>> read_data_file(const std::filesystem::path& path) {
  std::error_code ec;
  // A link is never followed: what it names may be anywhere, and reading it would take
  // another file into the history or the settings.
  if (std::filesystem::is_symlink(std::filesystem::symlink_status(path, ec)))
    return Error{"it is a symbolic link, which is not followed"};
  const auto status = std::filesystem::status(path, ec);
  // Only "nothing there" is missing (the error that comes with it is the answer); any
  // other fault (a loop of links, no permission to look) leaves a file that may hold the
  // user's data.
  if (status.type() == std::filesystem::file_type::not_found) return std::optional<std::string>();
  if (ec) return Error{ec.message()};
  // Only a plain file is read: a pipe or a device in its place would block the start or
  // never end.
  if (!std::filesystem::is_regular_file(status)) return Error{"not a regular file"};
  try {
    errno = 0;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
      const int error = errno;
      return Error{error != 0 ? std::generic_category().message(error) : std::string("cannot open")};
    }
    std::string bytes;
    const auto size = std::filesystem::file_size(path, ec);
    if (!ec) bytes.reserve(static_cast<std::size_t>(size));
    char buffer[1 << 16];
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0)
      bytes.append(buffer, static_cast<std::size_t>(in.gcount()));
    if (in.bad()) return Error{"cannot read"};
    return std::optional<std::string>(std::move(bytes));
  } catch (const std::exception& e) {  // a file too large for memory
    return Error{e.what()};
  }
}

}  // namespace larkspan
