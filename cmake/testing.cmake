# larkspan_add_gtest(target): registers a GoogleTest executable with CTest.
# Natively every test case becomes its own CTest entry; when cross-compiling the
# executable runs once through the emulator (Wine), since listing the cases would
# start the emulator once more at build time.
include(GoogleTest)
function(larkspan_add_gtest target)
  if(CMAKE_CROSSCOMPILING)
    add_test(NAME ${target} COMMAND ${target})
  else()
    gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60)
  endif()
endfunction()
