# Compile options shared by every target of our own: warnings are errors here,
# third-party headers are included as system headers so they do not trip them.
#
# Include roots: a library under src/ exports a root of its own,
# <build>/include/<folder>, holding one link <folder> -> src/<folder>, so
# `#include "session/x.h"` is found only by targets that link the library of
# src/session (directly or through a PUBLIC link). A target that includes a
# header of a library it does not link fails to build.
function(vyx_target_defaults target)
  target_compile_features(${target} PUBLIC cxx_std_20)
  target_compile_options(${target} PRIVATE
    -Wall -Wextra -Wpedantic -Werror
    -Wno-missing-field-initializers)
  file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR}/src ${CMAKE_CURRENT_SOURCE_DIR})
  if(NOT folder MATCHES "^\\.\\." AND NOT folder STREQUAL "" AND NOT folder MATCHES "/")
    set(root ${PROJECT_BINARY_DIR}/include/${folder})
    if(NOT EXISTS ${root}/${folder})
      file(MAKE_DIRECTORY ${root})
      file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR} ${root}/${folder} SYMBOLIC)
    endif()
    target_include_directories(${target} PUBLIC ${root})
  endif()
endfunction()

# For the folders of programs that are never shipped (tests, benchmarks):
# no debug information in the release build and the gold linker everywhere.
# Building them takes about a third less (a window test file compiles in
# 11 s instead of 15.5 s, its program links in 1.1 s instead of 2.6-3.2 s).
# Sanitizer builds keep their -g1 so that reports name the lines.
macro(vyx_unshipped_programs)
  add_link_options(-fuse-ld=gold)
  if(CMAKE_BUILD_TYPE STREQUAL "RelWithDebInfo")
    add_compile_options(-g0)
  endif()
endmacro()

# vyx_add_gtest(<name> SOURCES ... LIBS ... LABELS ... [TIMEOUT s])
# One GoogleTest executable; each TEST is registered with CTest by discovery.
# Every test program links the shared test helpers (tests/support).
function(vyx_add_gtest name)
  cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  vyx_target_defaults(${name})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} vyx_test_support GTest::gtest GTest::gtest_main GTest::gmock)
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 120)
  endif()
  gtest_discover_tests(${name}
    PROPERTIES TIMEOUT ${ARG_TIMEOUT}
    DISCOVERY_TIMEOUT 60)
  # Labels are set by a CTest include file over the discovered list
  # (<name>_TESTS): gtest_discover_tests (CMake 3.25) splits a list of labels
  # passed in PROPERTIES into separate arguments.
  set(labels_file ${CMAKE_CURRENT_BINARY_DIR}/${name}_labels.cmake)
  file(WRITE ${labels_file}
    "foreach(t IN LISTS ${name}_TESTS)\n"
    "  set_tests_properties(\"\${t}\" PROPERTIES LABELS \"${ARG_LABELS}\")\n"
    "endforeach()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${labels_file})
endfunction()
