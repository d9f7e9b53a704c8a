# moss_add_module(<name> SOURCES ... [MIF file] [DATA files...] [DATA_DIRS dirs...] [LIBS libs...]
#                 [DEVICE_DIR dir] [SUITE file])
#
# Builds a loadable module (shared library) the way the platform expects one: hidden visibility,
# every symbol resolved inside the module (-Wl,--no-undefined), only the entry points exported.
# Stages it with its module information file and data files into <device>/<name>/, so the build
# leaves a ready-to-run device tree. DEVICE_DIR stages into another device tree (test fixtures).
# SUITE stages the module's suite file (how `mossim test` runs it, platform/doc/suite-file-format.md)
# and registers that run as the CTest test "suite.<name>" with the label "suites".
function(moss_add_module name)
  cmake_parse_arguments(M "" "MIF;DEVICE_DIR;SUITE" "SOURCES;DATA;DATA_DIRS;LIBS" ${ARGN})
  if(NOT M_DEVICE_DIR)
    set(M_DEVICE_DIR ${MOSS_DEVICE_DIR})
  endif()
  set(stage ${M_DEVICE_DIR}/${name})
  add_library(${name} SHARED ${M_SOURCES})
  if(M_DEVICE_DIR STREQUAL MOSS_DEVICE_DIR)
    # Listed for the moss_device target: everything the staged device holds.
    set_property(GLOBAL APPEND PROPERTY MOSS_DEVICE_MODULES ${name})
  endif()
  target_link_libraries(${name} PRIVATE moss_contract ${M_LIBS})
  set_target_properties(${name} PROPERTIES
    PREFIX ""
    C_VISIBILITY_PRESET hidden
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON
    LIBRARY_OUTPUT_DIRECTORY ${stage})
  target_compile_options(${name} PRIVATE -fno-exceptions $<$<COMPILE_LANGUAGE:CXX>:-fno-rtti>)
  if(NOT MOSS_SANITIZE AND NOT MOSS_TSAN)
    target_link_options(${name} PRIVATE -Wl,--no-undefined)
  endif()
  if(M_MIF)
    configure_file(${M_MIF} ${stage}/${name}.mif COPYONLY)
  endif()
  foreach(f ${M_DATA})
    get_filename_component(base ${f} NAME)
    configure_file(${f} ${stage}/${base} COPYONLY)
  endforeach()
  foreach(d ${M_DATA_DIRS})
    file(GLOB_RECURSE files RELATIVE ${d} ${d}/*)
    foreach(f ${files})
      configure_file(${d}/${f} ${stage}/${f} COPYONLY)
    endforeach()
  endforeach()
  if(M_SUITE)
    configure_file(${M_SUITE} ${stage}/${name}.suite COPYONLY)
    add_test(NAME suite.${name} COMMAND mossim --device ${M_DEVICE_DIR} test --only ${name})
    set_tests_properties(suite.${name} PROPERTIES LABELS suites)
  endif()
endfunction()

# moss_targets_present(<var> <what> targets...)
# Sets <var> to TRUE when every target exists. Otherwise sets it to FALSE and says in the configure
# output that <what> is skipped and which targets it misses, so a part never drops out silently.
function(moss_targets_present var what)
  set(missing)
  foreach(t ${ARGN})
    if(NOT TARGET ${t})
      list(APPEND missing ${t})
    endif()
  endforeach()
  if(missing)
    list(JOIN missing ", " text)
    message(STATUS "Skipped: ${what} (missing: ${text})")
    set(${var} FALSE PARENT_SCOPE)
  else()
    set(${var} TRUE PARENT_SCOPE)
  endif()
endfunction()
