# Building files into the program as C++ arrays (embed_files.cmake writes them), shared
# by every backend.

set(larkspan_embed_script ${CMAKE_CURRENT_LIST_DIR}/embed_files.cmake)

# larkspan_embed_files(OUTPUT <file.cpp> SYMBOL <function> BASE <folder> FILES <files...>
#                      COMMENT <text>)
# Writes OUTPUT, which defines SYMBOL() with FILES named by their paths under BASE,
# again whenever one of them changes.
function(larkspan_embed_files)
  cmake_parse_arguments(EMBED "" "OUTPUT;SYMBOL;BASE;COMMENT" "FILES" ${ARGN})
  # The file list travels as one argument, "|"-separated (a ";" would split it).
  string(REPLACE ";" "|" file_list "${EMBED_FILES}")
  add_custom_command(
    OUTPUT ${EMBED_OUTPUT}
    COMMAND ${CMAKE_COMMAND} -DOUTPUT=${EMBED_OUTPUT} -DBASE=${EMBED_BASE} "-DFILES=${file_list}"
            -DSYMBOL=${EMBED_SYMBOL} -P ${larkspan_embed_script}
    DEPENDS ${EMBED_FILES} ${larkspan_embed_script}
    COMMENT "${EMBED_COMMENT}"
    VERBATIM)
endfunction()

# larkspan_embed_pages(<file.cpp>): the pages of ui/ built into the program as ui_files().
# The policy file is built in as a header (app/desktop/src/CMakeLists.txt), not served,
# and the folder's README is no page.
function(larkspan_embed_pages output)
  file(GLOB_RECURSE ui_inputs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/ui/*)
  list(FILTER ui_inputs EXCLUDE REGEX "/(README[^/]*|content_security_policy\\.txt)$")
  larkspan_embed_files(OUTPUT ${output} SYMBOL ui_files BASE ${CMAKE_SOURCE_DIR}/ui FILES ${ui_inputs}
                       COMMENT "Building the pages into the program")
endfunction()
