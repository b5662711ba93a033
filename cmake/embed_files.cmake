# Writes a C++ source holding the bytes of some files, so that the program carries its
# pages (and its icon) inside itself and never reads them from disk at run time.
#   cmake -DOUTPUT=<file.cpp> -DBASE=<folder> -DFILES=<a|b|...> -DSYMBOL=<name> -P embed_files.cmake
# Each file is named by its path relative to BASE, with "/" separators.
string(REPLACE "|" ";" FILES "${FILES}")
set(body "")
set(table "")
set(index 0)
foreach(file IN LISTS FILES)
  file(RELATIVE_PATH name "${BASE}" "${file}")
  file(READ "${file}" hex HEX)
  string(LENGTH "${hex}" hex_length)
  math(EXPR size "${hex_length} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(REGEX REPLACE "(0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,)" "\\1\n" bytes "${bytes}")
  string(APPEND body "static const unsigned char file_${index}[] = {\n${bytes}0x00};\n")
  string(APPEND table "  {\"${name}\", file_${index}, ${size}},\n")
  math(EXPR index "${index} + 1")
endforeach()
set(content "// Generated from the files it names; do not edit.\n#include \"pages/embedded_files.h\"\n\nnamespace larkspan::pages {\nnamespace {\n${body}const EmbeddedFile files[] = {\n${table}  {nullptr, nullptr, 0},\n};\n}  // namespace\n\nstd::span<const EmbeddedFile> ${SYMBOL}() { return {files, ${index}}; }\n\n}  // namespace larkspan::pages\n")
# Rewrite only on change, so that an unchanged folder does not rebuild the program.
if(EXISTS "${OUTPUT}")
  file(READ "${OUTPUT}" old)
  if(old STREQUAL content)
    return()
  endif()
endif()
file(WRITE "${OUTPUT}" "${content}")
