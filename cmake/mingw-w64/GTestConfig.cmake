# GoogleTest for the cross build, compiled from the sources Debian ships in
# /usr/src/googletest (Debian has no mingw-w64 build of it). Its own CMake project
# defines GTest::gtest, GTest::gtest_main, GTest::gmock and GTest::gmock_main.
if(NOT TARGET GTest::gtest)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  # Third-party code: its warnings are not ours to fix.
  foreach(_gtest_target gtest gtest_main gmock gmock_main)
    target_compile_options(${_gtest_target} PRIVATE -w)
  endforeach()
endif()
set(GTest_FOUND TRUE)
