# nlohmann/json for the cross build: the same header-only library as the host build,
# from Debian's /usr/include/nlohmann, but reached through a folder that holds only
# that library, so the host's C library headers never shadow mingw-w64's.
if(NOT TARGET nlohmann_json::nlohmann_json)
  set(_json_include ${CMAKE_BINARY_DIR}/cross-include)
  if(NOT EXISTS ${_json_include}/nlohmann/json.hpp)
    file(MAKE_DIRECTORY ${_json_include})
    file(CREATE_LINK /usr/include/nlohmann ${_json_include}/nlohmann SYMBOLIC)
  endif()
  add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
  set_target_properties(nlohmann_json::nlohmann_json PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES ${_json_include}
    INTERFACE_COMPILE_FEATURES cxx_std_11)
endif()
