# Build helpers shared by every component.

# A ctest entry that runs longer than this is ended and fails, so a hang costs
# minutes rather than the whole CI budget. tavrin_add_test(... TIMEOUT s) gives
# one entry a different limit.
set(TAVRIN_TEST_TIMEOUT 300 CACHE STRING "seconds one ctest entry may run")
# A new compiler warning in our own code fails the release build (the one
# that ships, at -O2). Headers of other projects come from system include
# folders (-isystem), which GCC and clang keep quiet. The sanitizer builds
# print warnings without failing: GCC's flow warnings (-Wmaybe-uninitialized)
# misfire on instrumented code at -O1, and -fsanitize=thread warns on every
# fence in Asio's headers.
option(TAVRIN_WERROR "treat compiler warnings in our code as errors in the release build" ON)

# The test builds (ASan, TSan, fuzz) compile each product library in batches
# of its units (unity builds): a batch reads the headers its units share once,
# which takes a third or more off a library's compile time. Units of one
# library therefore keep distinct names for their file-local helpers. Test
# units and the release build keep one unit per file.
option(TAVRIN_UNITY "compile product libraries in unity batches in the test builds" ON)

macro(tavrin_setup_sanitizers)
  if(TAVRIN_UNITY AND NOT TAVRIN_SANITIZE STREQUAL "none")
    set(CMAKE_UNITY_BUILD ON)
  endif()
  add_compile_options(-Wall -Wextra -Wno-unused-parameter)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # GCC 12 pairs the class-specific operator new and delete of Asio's
    # coroutine frames wrongly once they are inlined, and warns on every
    # awaitable; AddressSanitizer's alloc-dealloc-mismatch check catches a
    # real mismatch in the tests instead.
    add_compile_options(-Wno-mismatched-new-delete)
  endif()
  # Every unit is compiled for threads, so one precompiled header serves
  # every target (clang refuses a header made with other thread settings).
  add_compile_options(-pthread)
  add_link_options(-pthread)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    # clang records the time stamps of a precompiled header's inputs and
    # refuses the header once one differs. Without them a header restored
    # from the compiler cache serves a fresh checkout too.
    add_compile_options("SHELL:-Xclang -fno-pch-timestamp")
  endif()
  if(TAVRIN_WERROR AND TAVRIN_SANITIZE STREQUAL "none")
    # A precompiled header that cannot be used is a cost, not a fault of the
    # code: it stays a warning. GCC 12's -Wmaybe-uninitialized and
    # -Warray-bounds misfire at -O2 inside the standard library's std::variant
    # moves and std::string copies, so they are printed but do not fail the
    # build.
    add_compile_options(-Werror -Wno-error=invalid-pch -Wno-error=maybe-uninitialized
                        -Wno-error=array-bounds)
  endif()
  if(TAVRIN_SANITIZE STREQUAL "address")
    # GCC's undefined-behaviour set lets a NaN or out-of-range double cast to
    # an integer pass; float-cast-overflow catches it (clang's set holds it
    # already, so naming it changes nothing there).
    add_compile_options(-fsanitize=address,undefined,float-cast-overflow -fno-sanitize-recover=undefined,float-cast-overflow
                        -fno-omit-frame-pointer)
    add_link_options(-fsanitize=address,undefined,float-cast-overflow)
  elseif(TAVRIN_SANITIZE STREQUAL "thread")
    # Asio's fences are outside what TSan models; GCC warns on each, and the
    # warning says only that.
    add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
      add_compile_options(-Wno-tsan)
    endif()
    add_link_options(-fsanitize=thread)
  elseif(TAVRIN_SANITIZE STREQUAL "fuzz")
    if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
      message(FATAL_ERROR "the fuzz build needs clang")
    endif()
    add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
    add_link_options(-fsanitize=address,undefined)
  endif()
endmacro()

# The precompiled header every test unit shares: GoogleTest, GoogleMock and
# the public headers of the runtime kit. One per build, made once.
function(_tavrin_test_pch)
  if(TARGET tavrin_test_pch)
    return()
  endif()
  add_library(tavrin_test_pch OBJECT ${PROJECT_SOURCE_DIR}/tests/support/test_pch.cpp)
  target_include_directories(tavrin_test_pch PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(tavrin_test_pch PRIVATE GTest::gmock GTest::gtest tl::expected)
  target_precompile_headers(tavrin_test_pch PRIVATE ${PROJECT_SOURCE_DIR}/tests/support/test_pch.h)
endfunction()

# Names of the GoogleTest suites that `sources` define (TEST, TEST_F, TEST_P,
# TYPED_TEST, TYPED_TEST_P), read from the files at configure time. CMake
# configures again when one of them changes.
function(_tavrin_test_suites out)
  set(suites "")
  foreach(source IN LISTS ARGN)
    if(NOT source MATCHES "\\.(cpp|cc|cxx)$")
      continue()
    endif()
    if(NOT IS_ABSOLUTE "${source}")
      set(source "${CMAKE_CURRENT_SOURCE_DIR}/${source}")
    endif()
    if(NOT EXISTS "${source}")
      continue()
    endif()
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${source}")
    file(READ "${source}" text)
    string(REGEX MATCHALL "(^|[^A-Za-z0-9_])(TEST|TEST_F|TEST_P|TYPED_TEST|TYPED_TEST_P)[ \t\r\n]*\\([ \t\r\n]*[A-Za-z_][A-Za-z0-9_]*"
           found "${text}")
    foreach(match IN LISTS found)
      string(REGEX REPLACE ".*\\([ \t\r\n]*" "" suite "${match}")
      list(APPEND suites "${suite}")
    endforeach()
  endforeach()
  list(REMOVE_DUPLICATES suites)
  set(${out} "${suites}" PARENT_SCOPE)
endfunction()

# The gtest filter of `suites`: plain, typed ("S/0.x") and parameterised
# ("P/S.x/0") tests of each.
function(_tavrin_suite_patterns out)
  set(patterns "")
  foreach(suite IN LISTS ARGN)
    list(APPEND patterns "${suite}.*" "${suite}/*" "*/${suite}.*" "*/${suite}/*")
  endforeach()
  string(JOIN ":" joined ${patterns})
  set(${out} "${joined}" PARENT_SCOPE)
endfunction()

# tavrin_add_test(NAME SOURCES ... LIBS ... [CONCURRENT] [RUN_WITH command ...]
#                 [TIMEOUT seconds])
# The tests of one folder (one component) are gathered into one GoogleTest
# binary, `testbin_<folder>`, so they share one link and the tests'
# precompiled header. NAME is an object library of SOURCES (so
# target_compile_definitions(NAME ...) and add_dependencies(NAME ...) work as
# for any target) and a ctest entry that runs the component binary with a
# filter naming the suites SOURCES define; each entry keeps its own time limit.
# A further entry, `testbin_<folder>_rest`, runs whatever no filter named.
# CONCURRENT tests also run in the ThreadSanitizer build, and only they are
# built there. RUN_WITH names a command that sets up a peer (a session bus,
# say) and then runs the command line it is given. Tests linking the loopback
# peers share certificates made once per ctest run.
function(tavrin_add_test name)
  cmake_parse_arguments(T "CONCURRENT" "TIMEOUT" "SOURCES;LIBS;RUN_WITH" ${ARGN})
  if(TAVRIN_SANITIZE STREQUAL "fuzz")
    return()
  endif()
  if(TAVRIN_SANITIZE STREQUAL "thread" AND NOT T_CONCURRENT)
    return()
  endif()
  _tavrin_test_pch()
  add_library(${name} OBJECT ${T_SOURCES})
  # Test units keep their own translation units: their helpers share names.
  set_target_properties(${name} PROPERTIES UNITY_BUILD OFF)
  target_link_libraries(${name} PUBLIC ${T_LIBS} GTest::gmock GTest::gtest)
  target_precompile_headers(${name} REUSE_FROM tavrin_test_pch)

  file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  string(MAKE_C_IDENTIFIER "testbin_${folder}" binary)
  if(NOT TARGET ${binary})
    add_executable(${binary})
    target_link_libraries(${binary} PRIVATE GTest::gtest_main)
    set_property(GLOBAL APPEND PROPERTY TAVRIN_TEST_BINARIES ${binary})
    # A deferred call reads its arguments when it runs: bake the name in.
    cmake_language(EVAL CODE "cmake_language(DEFER DIRECTORY [[${CMAKE_CURRENT_SOURCE_DIR}]]
                                              CALL _tavrin_add_rest_entry [[${binary}]])")
  endif()
  target_link_libraries(${binary} PRIVATE ${name})
  set_property(GLOBAL APPEND PROPERTY TAVRIN_TEST_OBJECTS_${binary} ${name})

  _tavrin_test_suites(suites ${T_SOURCES})
  if(NOT suites)
    message(WARNING "${name}: no GoogleTest suite found in its sources; "
                    "${binary}_rest runs its tests")
    set(filter "-*")
  else()
    get_property(seen GLOBAL PROPERTY TAVRIN_SUITES_${binary})
    foreach(suite IN LISTS suites)
      if(suite IN_LIST seen)
        message(WARNING "${name}: suite ${suite} is also defined by another test of ${folder}; "
                        "its tests run under both entries")
      endif()
    endforeach()
    set_property(GLOBAL APPEND PROPERTY TAVRIN_SUITES_${binary} ${suites})
    _tavrin_suite_patterns(filter ${suites})
  endif()

  add_test(NAME ${name}
           COMMAND ${T_RUN_WITH} $<TARGET_FILE:${binary}> --gtest_filter=${filter})
  _tavrin_test_properties(${name} "${T_TIMEOUT}" "${T_LIBS}")
  if(T_CONCURRENT)
    set_property(TEST ${name} APPEND PROPERTY LABELS concurrent)
  endif()
  if("tests_loopback" IN_LIST T_LIBS)
    set_property(GLOBAL PROPERTY TAVRIN_LOOPBACK_${binary} ON)
  endif()
endfunction()

# Environment, time limit and fixtures of one test entry.
function(_tavrin_test_properties test timeout libs)
  if(NOT timeout)
    set(timeout ${TAVRIN_TEST_TIMEOUT})
  endif()
  set_tests_properties(${test} PROPERTIES
    TIMEOUT ${timeout}
    ENVIRONMENT "TAVRIN_SOURCE_DIR=${PROJECT_SOURCE_DIR};ASAN_OPTIONS=detect_leaks=1:abort_on_error=0;UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1;TSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/tsan.supp")
  if("tests_loopback" IN_LIST libs)
    set_property(TEST ${test} APPEND PROPERTY FIXTURES_REQUIRED tavrin_certificates)
    set_property(TEST ${test} APPEND PROPERTY ENVIRONMENT
      "TAVRIN_TEST_CERTIFICATES=${TAVRIN_TEST_CERTIFICATES_DIR}")
  endif()
endfunction()

# The entry that runs the tests of `binary` that no entry's filter names (a
# suite defined through a macro of the test's own, say). It usually runs none.
function(_tavrin_add_rest_entry binary)
  get_property(suites GLOBAL PROPERTY TAVRIN_SUITES_${binary})
  set(filter "*")
  if(suites)
    _tavrin_suite_patterns(named ${suites})
    set(filter "-${named}")
  endif()
  add_test(NAME ${binary}_rest COMMAND $<TARGET_FILE:${binary}> --gtest_filter=${filter})
  get_property(loopback GLOBAL PROPERTY TAVRIN_LOOPBACK_${binary})
  set(libs "")
  if(loopback)
    set(libs tests_loopback)
  endif()
  _tavrin_test_properties(${binary}_rest "" "${libs}")
  if(TAVRIN_SANITIZE STREQUAL "thread")
    set_property(TEST ${binary}_rest APPEND PROPERTY LABELS concurrent)
  endif()
endfunction()

# The folder the certificate fixture writes to: made once per ctest run by the
# `tavrin_test_certificates` entry, read by every test of the loopback peers.
set(TAVRIN_TEST_CERTIFICATES_DIR "${CMAKE_BINARY_DIR}/test-certificates")

# tavrin_add_fuzz(NAME SOURCES ... LIBS ... CORPUS dir)
# A libFuzzer target, built only in the fuzz build. `make test` runs each one
# for a short bounded time from its seed corpus.
function(tavrin_add_fuzz name)
  cmake_parse_arguments(F "" "CORPUS" "SOURCES;LIBS" ${ARGN})
  if(NOT TAVRIN_SANITIZE STREQUAL "fuzz")
    return()
  endif()
  add_executable(${name} ${F_SOURCES})
  # A fuzz target's few units (its entry and the decoders it feeds) stay apart.
  set_target_properties(${name} PROPERTIES UNITY_BUILD OFF)
  target_link_libraries(${name} PRIVATE ${F_LIBS})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  add_test(NAME ${name}
           COMMAND ${PROJECT_SOURCE_DIR}/scripts/run-fuzz $<TARGET_FILE:${name}> ${F_CORPUS})
  set_property(TEST ${name} APPEND PROPERTY LABELS fuzz)
  set_tests_properties(${name} PROPERTIES TIMEOUT ${TAVRIN_TEST_TIMEOUT})
  set_property(GLOBAL APPEND PROPERTY TAVRIN_FUZZ_TARGETS ${name})
endfunction()

# tavrin_add_bench(NAME SOURCES ... LIBS ...): a Google Benchmark program.
function(tavrin_add_bench name)
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${B_SOURCES})
  target_link_libraries(${name} PRIVATE ${B_LIBS} benchmark::benchmark)
endfunction()

# Aggregate targets of the special builds: the TSan build compiles only the
# concurrent tests (its test binaries hold nothing else), the fuzz build only
# the fuzz targets.
function(tavrin_finish)
  get_property(binaries GLOBAL PROPERTY TAVRIN_TEST_BINARIES)
  # What a test's own target was made to depend on (a library it loads at run
  # time, say) must be built before the test runs, but an object library's
  # dependencies only order its compiles: the binary that runs the test takes
  # them over.
  foreach(binary IN LISTS binaries)
    get_property(objects GLOBAL PROPERTY TAVRIN_TEST_OBJECTS_${binary})
    foreach(object IN LISTS objects)
      get_target_property(needs ${object} MANUALLY_ADDED_DEPENDENCIES)
      if(needs)
        add_dependencies(${binary} ${needs})
      endif()
    endforeach()
  endforeach()
  add_custom_target(concurrent_tests)
  if(binaries AND TAVRIN_SANITIZE STREQUAL "thread")
    add_dependencies(concurrent_tests ${binaries})
  endif()
  get_property(fuzzers GLOBAL PROPERTY TAVRIN_FUZZ_TARGETS)
  add_custom_target(fuzz_targets)
  if(fuzzers)
    add_dependencies(fuzz_targets ${fuzzers})
  endif()
endfunction()
