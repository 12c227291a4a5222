# Helpers shared by the project's CMake files.

# A static library of the given sources; a directory that has no sources yet still yields a
# linkable (empty) library so that the link lines stay valid while the tree grows.
function(checkers_library name)
  set(srcs ${ARGN})
  if(NOT srcs)
    set(empty ${CMAKE_CURRENT_BINARY_DIR}/${name}_empty.cpp)
    if(NOT EXISTS ${empty})
      file(WRITE ${empty} "// ${name} has no sources yet.\n")
    endif()
    set(srcs ${empty})
  endif()
  add_library(${name} STATIC ${srcs})
  target_link_libraries(${name} PUBLIC Threads::Threads)
endfunction()

# A GoogleTest executable registered with CTest.
#   checkers_test(NAME src.cpp... [LIBS lib...] [LABELS label...] [TIMEOUT seconds] [COST seconds]
#                 [OPTIMIZED])
# The whole game (screens and every layer below it) is linked by default; LIBS adds more
# (vpc_headless, ...). The test's own code is compiled with CHECKERS_TEST_CODE_FLAGS unless it
# says OPTIMIZED (its own loops are hot); the code under test always has the build's flags.
# COST, about how long its longest test takes, lets CTest start the long ones first, so that a
# stage does not end waiting for one test that started last (a fresh clone has no timings yet).
function(checkers_test name)
  cmake_parse_arguments(T "OPTIMIZED" "TIMEOUT;COST" "LIBS;LABELS" ${ARGN})
  add_executable(${name} ${T_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE ${T_LIBS} screens GTest::gtest GTest::gtest_main Threads::Threads)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests/support)
  if(NOT T_OPTIMIZED)
    target_compile_options(${name} PRIVATE ${CHECKERS_TEST_CODE_FLAGS})
  endif()
  target_compile_definitions(${name} PRIVATE
    CHECKERS_SHARED_DIR="${CHECKERS_SHARED_DIR}"
    CHECKERS_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    CHECKERS_BINARY_DIR="${CMAKE_BINARY_DIR}"
    CHECKERS_TEST_ASSETS_DIR="${CHECKERS_TEST_ASSETS_DIR}")
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 600)
  endif()
  if(NOT T_COST)
    set(T_COST 0)
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
                       PROPERTIES TIMEOUT ${T_TIMEOUT} COST ${T_COST} LABELS "${T_LABELS}")
  # Each label's executables, so that a stage that runs one label builds only those (tests-<label>).
  foreach(label IN LISTS T_LABELS)
    set_property(GLOBAL APPEND PROPERTY checkers_tests_${label} ${name})
  endforeach()
endfunction()

# tests-<label>: the test executables of that label and what they run (their dependencies).
function(checkers_label_targets label)
  get_property(targets GLOBAL PROPERTY checkers_tests_${label})
  add_custom_target(tests-${label})
  if(targets)
    add_dependencies(tests-${label} ${targets})
  endif()
endfunction()

# Every *_test.cpp of the calling directory becomes one test executable <dir>_<name>, linked with
# the game, the virtual PC and its headless backend, and the LIBS given (TEST_LIBS holds them all
# for a <name>_test.cmake). A file <name>_test.cmake beside a test replaces this default for
# that test (special libraries, labels, timeouts, fixtures).
#   checkers_test_dir([LIBS lib...])
function(checkers_test_dir)
  cmake_parse_arguments(D "" "" "LIBS" ${ARGN})
  set(TEST_LIBS vpc_headless ${D_LIBS})
  get_filename_component(dir ${CMAKE_CURRENT_SOURCE_DIR} NAME)
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  foreach(src IN LISTS tests)
    get_filename_component(stem ${src} NAME_WE)
    string(REGEX REPLACE "_test$" "" name ${stem})
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${stem}.cmake)
      set(TEST_NAME ${dir}_${name})
      set(TEST_SOURCE ${src})
      include(${CMAKE_CURRENT_SOURCE_DIR}/${stem}.cmake)
    else()
      checkers_test(${dir}_${name} ${src} LIBS ${TEST_LIBS})
    endif()
  endforeach()
endfunction()
