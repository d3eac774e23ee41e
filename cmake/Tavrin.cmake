# Build helpers shared by every component.


macro(tavrin_setup_sanitizers)
  add_compile_options(-Wall -Wextra -Wno-unused-parameter)
  if(TAVRIN_SANITIZE STREQUAL "address")
    add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined
                        -fno-omit-frame-pointer)
    add_link_options(-fsanitize=address,undefined)
  elseif(TAVRIN_SANITIZE STREQUAL "thread")
    add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
    add_link_options(-fsanitize=thread)
  elseif(TAVRIN_SANITIZE STREQUAL "fuzz")
    if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
      message(FATAL_ERROR "the fuzz build needs clang")
    endif()
    add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
    add_link_options(-fsanitize=address,undefined)
  endif()
endmacro()

# tavrin_add_test(NAME SOURCES ... LIBS ... [CONCURRENT] [RUN_WITH command ...])
# One GoogleTest executable, one ctest entry. CONCURRENT tests also run in the
# ThreadSanitizer build; only they are built there. RUN_WITH names a command
# that sets up a peer (a session bus, say) and then runs the test binary given
# as its last argument.
function(tavrin_add_test name)
  cmake_parse_arguments(T "CONCURRENT" "" "SOURCES;LIBS;RUN_WITH" ${ARGN})
  if(TAVRIN_SANITIZE STREQUAL "fuzz")
    return()
  endif()
  if(TAVRIN_SANITIZE STREQUAL "thread" AND NOT T_CONCURRENT)
    return()
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gmock GTest::gtest GTest::gtest_main)
  if(T_RUN_WITH)
    add_test(NAME ${name} COMMAND ${T_RUN_WITH} $<TARGET_FILE:${name}>)
  else()
    add_test(NAME ${name} COMMAND ${name})
  endif()
  set_tests_properties(${name} PROPERTIES ENVIRONMENT
    "TAVRIN_SOURCE_DIR=${PROJECT_SOURCE_DIR};ASAN_OPTIONS=detect_leaks=1:abort_on_error=0;UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1;TSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/tsan.supp")
  if(T_CONCURRENT)
    set_property(TEST ${name} APPEND PROPERTY LABELS concurrent)
    set_property(GLOBAL APPEND PROPERTY TAVRIN_CONCURRENT_TESTS ${name})
  endif()
endfunction()

# tavrin_add_fuzz(NAME SOURCES ... LIBS ... CORPUS dir)
# A libFuzzer target, built only in the fuzz build. `make test` runs each one
# for a short bounded time from its seed corpus.
function(tavrin_add_fuzz name)
  cmake_parse_arguments(F "" "CORPUS" "SOURCES;LIBS" ${ARGN})
  if(NOT TAVRIN_SANITIZE STREQUAL "fuzz")
    return()
  endif()
  add_executable(${name} ${F_SOURCES})
  target_link_libraries(${name} PRIVATE ${F_LIBS})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  add_test(NAME ${name}
           COMMAND ${PROJECT_SOURCE_DIR}/scripts/run-fuzz $<TARGET_FILE:${name}> ${F_CORPUS})
  set_property(TEST ${name} APPEND PROPERTY LABELS fuzz)
  set_property(GLOBAL APPEND PROPERTY TAVRIN_FUZZ_TARGETS ${name})
endfunction()

# tavrin_add_bench(NAME SOURCES ... LIBS ...): a Google Benchmark program.
function(tavrin_add_bench name)
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${B_SOURCES})
  target_link_libraries(${name} PRIVATE ${B_LIBS} benchmark::benchmark)
endfunction()

# Aggregate targets of the special builds: the TSan build compiles only the
# concurrent tests, the fuzz build only the fuzz targets.
function(tavrin_finish)
  get_property(concurrent GLOBAL PROPERTY TAVRIN_CONCURRENT_TESTS)
  add_custom_target(concurrent_tests)
  if(concurrent)
    add_dependencies(concurrent_tests ${concurrent})
  endif()
  get_property(fuzzers GLOBAL PROPERTY TAVRIN_FUZZ_TARGETS)
  add_custom_target(fuzz_targets)
  if(fuzzers)
    add_dependencies(fuzz_targets ${fuzzers})
  endif()
endfunction()
