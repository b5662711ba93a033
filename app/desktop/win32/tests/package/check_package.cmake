# Builds the package target of a Windows build folder and checks the zip it makes: the
# program, the WebView2 loader and the read-me, in one folder, and nothing else.
#   cmake -DBUILD=<build folder> -DNAME=<package file name without .zip> -P check_package.cmake
set(zip ${BUILD}/${NAME}.zip)
file(REMOVE ${zip})
execute_process(COMMAND ${CMAKE_COMMAND} --build ${BUILD} --target package
                RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT status EQUAL 0 OR NOT EXISTS ${zip})
  message(FATAL_ERROR "the package target made no ${NAME}.zip:\n${output}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E tar tf ${zip} OUTPUT_VARIABLE listing RESULT_VARIABLE status)
string(REGEX REPLACE "\n$" "" listing "${listing}")
string(REPLACE "\n" ";" listing "${listing}")
list(FILTER listing EXCLUDE REGEX "/$")
list(SORT listing)
set(expected ${NAME}/README.txt ${NAME}/WebView2Loader.dll ${NAME}/larkspan.exe)
if(NOT listing STREQUAL expected)
  message(FATAL_ERROR "${NAME}.zip holds:\n  ${listing}\nnot:\n  ${expected}")
endif()
message(STATUS "${NAME}.zip holds ${listing}")
