# moss_add_test(NAME <target> SOURCES ... KIND unit|device|e2e
#               [LIBS ...] [DEPENDS ...] [DEFINITIONS ...] [INCLUDES ...]
#               [TIMEOUT seconds] [DISCOVERY_TIMEOUT seconds])
#
# The one way a GoogleTest program joins the build: makes the executable <target> from SOURCES,
# links LIBS and GoogleTest (gtest_main), builds DEPENDS first (the modules it runs), adds the
# compile DEFINITIONS and INCLUDES, and registers its cases with CTest under their own names
# ("Suite.Case"), discovered when the tests run (DISCOVERY_MODE PRE_TEST) and labelled with KIND.
# TIMEOUT bounds each case (CTest's TIMEOUT property); DISCOVERY_TIMEOUT the listing of the cases.
#
# KIND says what the test runs on, and with it the paths it is given:
#   unit    its own code, perhaps on the simulator's fixture device: a test that links
#           moss_platform_testing gets MOSS_TEST_DEVICE_DIR (build/testdevice, testing/TestDevice.h)
#   device  deliverables from the staged device, in the test's own process (testing/ElkHarness.h):
#           MOSS_DEVICE_DIR (build/device) and MOSS_ELK_FIXTURE_DEVICE_DIR (the ELK framework's
#           fixture deliverables, build/elk-fixture-device)
#   e2e     the mossim program as a user runs it: as device, plus MOSSIM_PATH, built first
set(MOSS_TEST_DEVICE_DIR ${CMAKE_BINARY_DIR}/testdevice)
set(MOSS_ELK_FIXTURE_DEVICE_DIR ${CMAKE_BINARY_DIR}/elk-fixture-device)

function(moss_add_test)
  cmake_parse_arguments(T "" "NAME;KIND;TIMEOUT;DISCOVERY_TIMEOUT" "SOURCES;LIBS;DEPENDS;DEFINITIONS;INCLUDES"
                        ${ARGN})
  if(NOT T_NAME OR NOT T_SOURCES)
    message(FATAL_ERROR "moss_add_test: NAME and SOURCES are needed")
  endif()
  if(NOT T_KIND MATCHES "^(unit|device|e2e)$")
    message(FATAL_ERROR "moss_add_test(${T_NAME}): KIND is unit, device or e2e (got '${T_KIND}')")
  endif()
  if(T_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "moss_add_test(${T_NAME}): unknown arguments ${T_UNPARSED_ARGUMENTS}")
  endif()

  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest_main)
  if(T_INCLUDES)
    target_include_directories(${T_NAME} PRIVATE ${T_INCLUDES})
  endif()
  if(T_DEFINITIONS)
    target_compile_definitions(${T_NAME} PRIVATE ${T_DEFINITIONS})
  endif()
  if(T_KIND STREQUAL "device" OR T_KIND STREQUAL "e2e")
    target_compile_definitions(${T_NAME} PRIVATE MOSS_DEVICE_DIR="${MOSS_DEVICE_DIR}"
                                                 MOSS_ELK_FIXTURE_DEVICE_DIR="${MOSS_ELK_FIXTURE_DEVICE_DIR}")
  endif()
  if(T_KIND STREQUAL "e2e")
    target_compile_definitions(${T_NAME} PRIVATE MOSSIM_PATH="$<TARGET_FILE:mossim>")
    list(APPEND T_DEPENDS mossim)
  endif()
  if(T_DEPENDS)
    add_dependencies(${T_NAME} ${T_DEPENDS})
  endif()

  set(discovery DISCOVERY_MODE PRE_TEST)
  if(T_DISCOVERY_TIMEOUT)
    list(APPEND discovery DISCOVERY_TIMEOUT ${T_DISCOVERY_TIMEOUT})
  endif()
  set(properties LABELS ${T_KIND})
  if(T_TIMEOUT)
    list(APPEND properties TIMEOUT ${T_TIMEOUT})
  endif()
  gtest_discover_tests(${T_NAME} ${discovery} PROPERTIES ${properties})
endfunction()
