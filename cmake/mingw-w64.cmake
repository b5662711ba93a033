# Cross-compiles the Windows build on Linux with mingw-w64 (posix thread model, so
# std::thread and std::mutex work) and runs its test programs under Wine.
#   cmake --preset windows   (or: -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake)
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_SYSTEM_VERSION 10.0)

set(_triple x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${_triple}-gcc-posix)
set(CMAKE_CXX_COMPILER ${_triple}-g++-posix)
set(CMAKE_RC_COMPILER ${_triple}-windres)

# Headers and libraries come from mingw-w64's own tree only; programs (generators,
# Python) are the host's.
set(CMAKE_FIND_ROOT_PATH /usr/${_triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Windows 10 API level (GetSystemTimePreciseAsFileTime, GetDpiForMonitor, ...).
add_compile_definitions(_WIN32_WINNT=0x0A00 WINVER=0x0A00 UNICODE _UNICODE NOMINMAX WIN32_LEAN_AND_MEAN)

# Fully static executables (libgcc, libstdc++, winpthread), so that the .exe files run
# under Wine, or on a machine, without any mingw-w64 DLL beside them.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# Two packages the build asks for are not cross-built by Debian: GoogleTest is compiled
# from the sources in /usr/src/googletest, and nlohmann/json (header-only) is reached
# without putting the host's /usr/include on the compiler's path. Both are found
# through the small package files in mingw-w64/.
set(GTest_DIR ${CMAKE_CURRENT_LIST_DIR}/mingw-w64 CACHE PATH "GoogleTest for the cross build")
set(nlohmann_json_DIR ${CMAKE_CURRENT_LIST_DIR}/mingw-w64 CACHE PATH "nlohmann/json for the cross build")

# CTest starts every test program through Wine (a prefix and a private X server kept
# in the build folder).
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/mingw-w64/wine-test.sh)
