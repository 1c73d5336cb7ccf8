# Project-wide compile settings and the helpers every folder uses.

# Results must not depend on the compiler fusing or reordering arithmetic: no contraction,
# no fast-math, no host-specific instruction set. Vector paths opt in per function.
add_compile_options(-ffp-contract=off -fno-fast-math)
add_compile_options($<$<COMPILE_LANGUAGE:CXX>:-Wall> $<$<COMPILE_LANGUAGE:CXX>:-Wextra>
                    $<$<COMPILE_LANGUAGE:CXX>:-Wno-unused-parameter>)

set(MV7_SANITIZE "" CACHE STRING "Sanitizer build: '', 'address' or 'thread'")
if(MV7_SANITIZE STREQUAL "address")
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
elseif(MV7_SANITIZE STREQUAL "thread")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()

if(MV7_SANITIZE)
  add_custom_target(mv7_sanitizer_tests)
endif()

# The fuzzing build: every library instrumented for libFuzzer's coverage, with AddressSanitizer
# and UBSan (float-to-int overflow included); the harnesses add the fuzzer's main.
if(MV7_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "MV7_FUZZ needs clang (cmake --preset fuzz)")
  endif()
  add_compile_options(-fsanitize=address,undefined,float-cast-overflow,fuzzer-no-link -fno-omit-frame-pointer
                      -fno-sanitize-recover=all)
  add_link_options(-fsanitize=address,undefined,float-cast-overflow)
endif()

# mv7_add_library(NAME [SHARED|STATIC] DIRS d1 d2 ... LIBS l1 l2 ...)
# A library made of every .cpp in the given folders (relative to the current one; "." for itself).
function(mv7_add_library name)
  cmake_parse_arguments(A "" "" "DIRS;LIBS;SOURCES" ${ARGN})
  if(NOT A_DIRS AND NOT A_SOURCES)
    set(A_DIRS .)
  endif()
  set(srcs ${A_SOURCES})
  foreach(d IN LISTS A_DIRS)
    file(GLOB found CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/${d}/*.cpp")
    list(APPEND srcs ${found})
  endforeach()
  add_library(${name} STATIC ${srcs})
  target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}")
  target_link_libraries(${name} PUBLIC ${A_LIBS})
endfunction()

# The longest a test that takes a machine-wide lock waits for other runs on the machine, seconds.
set(MV7_MACHINE_WAIT 150)

# The cost CTest starts a test that takes a lock by (highest first). Tests of one lock run one after
# another, together longer than any other test: started last, as their own short times would
# have them, they ran on alone for minutes after everything else. Started first, they take one
# worker from the beginning while the others share the rest.
set(MV7_LOCKED_TEST_COST 100000)

# mv7_add_tests(LIBS l1 l2 ... [LABELS a b] [TIMEOUT s] [RESOURCE_LOCK name])
# One test executable per *_test.cpp in the current folder; each test case runs as its own
# CTest test, in its own process, with HOME, XDG_* and TMPDIR pointed at a fresh folder
# (the shared test main does that) and its TIMEOUT (default 120 s) in MV7_TEST_TIMEOUT. CTest
# gets the properties as a flat list, where an ENVIRONMENT of more than one entry breaks apart:
# MV7_TEST_TIMEOUT is the one, so a test sets what else it needs itself.
function(mv7_add_tests)
  cmake_parse_arguments(A "" "TIMEOUT;RESOURCE_LOCK" "LIBS;LABELS" ${ARGN})
  if(NOT A_TIMEOUT)
    set(A_TIMEOUT 120)
  endif()
  # A sanitizer build compiles and runs only the tests labelled for it ("asan", "tsan").
  if(MV7_SANITIZE STREQUAL "address")
    set(wanted asan)
  elseif(MV7_SANITIZE STREQUAL "thread")
    set(wanted tsan)
  endif()
  if(wanted AND NOT wanted IN_LIST A_LABELS)
    return()
  endif()
  file(GLOB found CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp")
  foreach(src IN LISTS found)
    get_filename_component(stem "${src}" NAME_WE)
    file(RELATIVE_PATH rel "${PROJECT_SOURCE_DIR}/tests" "${CMAKE_CURRENT_SOURCE_DIR}")
    string(REPLACE "/" "_" prefix "${rel}")
    set(target "t_${prefix}_${stem}")
    add_executable(${target} "${src}")
    target_link_libraries(${target} PRIVATE ${A_LIBS} mv7_test_main GTest::gtest GTest::gmock)
    target_include_directories(${target} PRIVATE "${PROJECT_SOURCE_DIR}" "${PROJECT_SOURCE_DIR}/tests")
    if(wanted)
      add_dependencies(mv7_sanitizer_tests ${target})
    endif()
    # Tests that share one machine-wide resource (a JACK server at a time) run one by one in a
    # run, and the time one waits for another does not count against its time-out; they may also
    # wait for other runs on the machine (another worktree's, a benchmark): CTest gives them that
    # wait's longest beside their own time, which the test main keeps apart (tests/common/TestTime.h).
    set(limit ${A_TIMEOUT})
    set(timeout ${A_TIMEOUT})
    if(A_RESOURCE_LOCK)
      math(EXPR limit "${A_TIMEOUT} + ${MV7_MACHINE_WAIT}")
      set(timeout "${A_TIMEOUT},${MV7_MACHINE_WAIT}")
    endif()
    set(env MV7_TEST_TIMEOUT=${timeout})
    set(props TIMEOUT ${limit})
    if(A_LABELS)
      list(APPEND props LABELS "${A_LABELS}")
    endif()
    # The test main's watchdog speaks a little before the limit, and waits take from it
    # (tests/common/Watchdog.h).
    list(APPEND props ENVIRONMENT "${env}")
    if(A_RESOURCE_LOCK)
      list(APPEND props RESOURCE_LOCK "${A_RESOURCE_LOCK}" COST ${MV7_LOCKED_TEST_COST})
    endif()
    # Listed when CTest first runs after a build: a binary that loads WebKit took more than the
    # default five seconds to list its tests on a loaded machine, which ended the whole run.
    gtest_discover_tests(${target}
      DISCOVERY_MODE PRE_TEST
      DISCOVERY_TIMEOUT 120
      TEST_PREFIX "${prefix}."
      PROPERTIES ${props})
  endforeach()
endfunction()

# mv7_count_allocations(STEM ...): the named test binaries of the current folder (STEM as in
# RackAlloc_test) count heap allocations (tests/common/AllocationCounter.h). A binary the current
# build does not make (a sanitizer build makes only the labelled ones) is passed over.
function(mv7_count_allocations)
  file(RELATIVE_PATH rel "${PROJECT_SOURCE_DIR}/tests" "${CMAKE_CURRENT_SOURCE_DIR}")
  string(REPLACE "/" "_" prefix "${rel}")
  foreach(stem IN LISTS ARGN)
    if(TARGET t_${prefix}_${stem})
      target_link_libraries(t_${prefix}_${stem} PRIVATE mv7_allocation_counter)
    endif()
  endforeach()
endfunction()

# mv7_add_bench(NAME SOURCES s1 ... LIBS l1 ...)
function(mv7_add_bench name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_LIBS} benchmark::benchmark benchmark::benchmark_main)
  target_include_directories(${name} PRIVATE "${PROJECT_SOURCE_DIR}")
endfunction()
