# larkspan_add_fuzzer(name source libraries...): the libFuzzer target fuzz_<name>, built
# from `source` with its seed corpus in corpus/<name>/ beside it, and a CTest entry that
# runs it for LARKSPAN_FUZZ_SECONDS. The seeds are only read; what the run finds goes to
# the build folder (fuzz/<name>/), crashing inputs to fuzz/<name>/crashes/.
set(LARKSPAN_FUZZ_SECONDS 25 CACHE STRING "Seconds each fuzz target runs in the test run")
function(larkspan_add_fuzzer name source)
  if(NOT LARKSPAN_FUZZERS)
    return()
  endif()
  add_executable(fuzz_${name} ${source})
  target_link_libraries(fuzz_${name} PRIVATE ${ARGN})
  target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
  add_test(NAME fuzz_${name}
    COMMAND ${CMAKE_SOURCE_DIR}/scripts/run_fuzzer.sh $<TARGET_FILE:fuzz_${name}>
            ${CMAKE_CURRENT_SOURCE_DIR}/corpus/${name} ${CMAKE_BINARY_DIR}/fuzz/${name}
            ${LARKSPAN_FUZZ_SECONDS})
  math(EXPR limit "${LARKSPAN_FUZZ_SECONDS} + 120")
  set_tests_properties(fuzz_${name} PROPERTIES TIMEOUT ${limit} LABELS fuzz)
endfunction()
