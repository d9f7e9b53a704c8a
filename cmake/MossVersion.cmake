# Writes the header that holds mossim's version text: the project's version and, in a git checkout,
# the commit the build was made from (git describe --always --dirty). Run at every build (cmake -P
# with SOURCE_DIR, VERSION and OUTPUT), it rewrites the header only when the text changed, so a
# build after a new commit says that commit and an unchanged tree rebuilds nothing.
execute_process(COMMAND git describe --always --dirty WORKING_DIRECTORY "${SOURCE_DIR}"
                OUTPUT_VARIABLE revision OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
set(text "${VERSION}")
if(revision)
  set(text "${VERSION} (${revision})")
endif()
set(content "// Made by the build (cmake/MossVersion.cmake).\n#pragma once\n#define MOSS_VERSION \"${text}\"\n")
if(EXISTS "${OUTPUT}")
  file(READ "${OUTPUT}" old)
endif()
if(NOT old STREQUAL content)
  file(WRITE "${OUTPUT}" "${content}")
endif()
