# moss_add_fuzz_target(): a fuzz target (a source defining LLVMFuzzerTestOneInput) and its corpus.
#
#   moss_add_fuzz_target(swf
#     SOURCES  SwfReader_fuzz.cpp SwfReader.cpp SwfPlayback.cpp
#     LIBS     ZLIB::ZLIB
#     CORPUS   ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/swf-corpus)
#
# In every build: <name>_fuzz_replay, the target's entry behind a plain main that feeds it every
# file of the corpus folders once (platform/testing/FuzzReplayMain.cpp), run by the CTest test
# fuzz_replay.<name>. A corpus folder holds the seeds and every input that ever broke the parser,
# so each of them is an ordinary regression test even where no fuzzer exists.
#
# With -DMOSS_FUZZ=ON and clang (libFuzzer): <name>_fuzz, the target under libFuzzer with
# AddressSanitizer and UndefinedBehaviorSanitizer, and the CTest test fuzz.<name> (label "fuzz")
# that fuzzes it for MOSS_FUZZ_SECONDS from the corpus, writing what it finds into
# build/fuzz/<name>/. scripts/fuzz.sh makes such a build and runs those tests.
option(MOSS_FUZZ "Build the fuzz targets under libFuzzer (clang) and add the timed fuzz tests" OFF)
set(MOSS_FUZZ_SECONDS 30 CACHE STRING "Seconds each fuzz.<name> test fuzzes its target")
# A seed and a number of runs make a fuzz session repeat exactly (CI's): the same inputs from the
# committed corpus, whatever the machine's speed. 0: a random seed, runs bounded by time only.
set(MOSS_FUZZ_SEED 0 CACHE STRING "libFuzzer's seed for the fuzz.<name> tests (0: random)")
set(MOSS_FUZZ_RUNS 0 CACHE STRING "Inputs each fuzz.<name> test tries at most (0: until its time is up)")

set(MOSS_FUZZ_REPLAY_MAIN ${CMAKE_CURRENT_LIST_DIR}/../platform/testing/FuzzReplayMain.cpp)

if(MOSS_FUZZ AND NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  message(WARNING "MOSS_FUZZ needs clang's libFuzzer; only the corpus replays are built "
                  "(configure with CC=clang CXX=clang++, or use scripts/fuzz.sh)")
endif()

function(moss_add_fuzz_target name)
  cmake_parse_arguments(FUZZ "" "" "SOURCES;LIBS;CORPUS" ${ARGN})
  if(NOT FUZZ_SOURCES OR NOT FUZZ_CORPUS)
    message(FATAL_ERROR "moss_add_fuzz_target(${name}): SOURCES and CORPUS are needed")
  endif()

  add_executable(${name}_fuzz_replay ${FUZZ_SOURCES} ${MOSS_FUZZ_REPLAY_MAIN})
  # Fuzz targets are simulator code: platform/ is their include root, beside the contract's headers.
  target_include_directories(${name}_fuzz_replay PRIVATE ${CMAKE_SOURCE_DIR}/platform ${CMAKE_SOURCE_DIR}/include)
  target_link_libraries(${name}_fuzz_replay PRIVATE ${FUZZ_LIBS})
  add_test(NAME fuzz_replay.${name} COMMAND ${name}_fuzz_replay ${FUZZ_CORPUS})
  set_tests_properties(fuzz_replay.${name} PROPERTIES LABELS fuzz-replay)

  if(MOSS_FUZZ AND CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    add_executable(${name}_fuzz ${FUZZ_SOURCES})
    target_compile_options(${name}_fuzz PRIVATE -fsanitize=fuzzer,address,undefined)
    target_link_options(${name}_fuzz PRIVATE -fsanitize=fuzzer,address,undefined)
    target_include_directories(${name}_fuzz PRIVATE ${CMAKE_SOURCE_DIR}/platform ${CMAKE_SOURCE_DIR}/include)
    target_link_libraries(${name}_fuzz PRIVATE ${FUZZ_LIBS})
    # libFuzzer adds what it finds to its first folder: a scratch one, the committed corpus is
    # only read. A crash leaves its input beside it (crash-*), to be added to the corpus.
    set(work ${CMAKE_BINARY_DIR}/fuzz/${name})
    file(MAKE_DIRECTORY ${work}/found)
    set(repeat "")
    if(MOSS_FUZZ_SEED)
      list(APPEND repeat -seed=${MOSS_FUZZ_SEED})
    endif()
    if(MOSS_FUZZ_RUNS)
      list(APPEND repeat -runs=${MOSS_FUZZ_RUNS})
    endif()
    add_test(NAME fuzz.${name}
             COMMAND ${name}_fuzz -max_total_time=${MOSS_FUZZ_SECONDS} ${repeat} -timeout=10 -rss_limit_mb=2048
                     -artifact_prefix=${work}/ -print_final_stats=1 ${work}/found ${FUZZ_CORPUS})
    set_tests_properties(fuzz.${name} PROPERTIES LABELS fuzz TIMEOUT 600)
  endif()
endfunction()
