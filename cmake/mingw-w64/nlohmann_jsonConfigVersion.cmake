# The version is the one Debian's package declares for the headers it installs.
include(/usr/share/cmake/nlohmann_json/nlohmann_jsonConfigVersion.cmake)
