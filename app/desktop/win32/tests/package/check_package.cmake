# Builds the package target of a Windows build folder and checks the zip it makes: the
# program, the WebView2 loader and the read-me, in one folder, and nothing else; and the
# program a download of a few megabytes, without its debug information.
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

# The program as shipped: debug information left in would make it some thirty times larger.
set(unpacked ${BUILD}/package-check)
file(REMOVE_RECURSE ${unpacked})
file(MAKE_DIRECTORY ${unpacked})
execute_process(COMMAND ${CMAKE_COMMAND} -E tar xf ${zip} WORKING_DIRECTORY ${unpacked} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${NAME}.zip could not be unpacked")
endif()
file(SIZE ${unpacked}/${NAME}/larkspan.exe size)
set(limit 8388608)
if(size GREATER limit)
  message(FATAL_ERROR "larkspan.exe in ${NAME}.zip is ${size} bytes, more than ${limit}: is its debug information in it?")
endif()
message(STATUS "larkspan.exe in ${NAME}.zip is ${size} bytes")
file(REMOVE_RECURSE ${unpacked})
