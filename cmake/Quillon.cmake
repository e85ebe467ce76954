# Helpers shared by every folder's CMakeLists.txt.
#
#   quillon_library(NAME [SHARED|STATIC] SOURCES ... [PUBLIC_DEPS ...] [PRIVATE_DEPS ...])
#   quillon_tests(NAME SOURCES ... DEPS ...)       GoogleTest program registered with CTest
#   quillon_benchmark(NAME SOURCES ... DEPS ...)   Google Benchmark program (not run by CTest)
#
# Headers are included by their path from the repository root, e.g.
# #include "platform/runtime/Vb.h".

function(quillon_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow=local
                                           -Wno-missing-field-initializers)
  if(QUILLON_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

function(quillon_library name)
  cmake_parse_arguments(A "SHARED;STATIC" "" "SOURCES;PUBLIC_DEPS;PRIVATE_DEPS" ${ARGN})
  if(A_STATIC)
    add_library(${name} STATIC ${A_SOURCES})
  else()
    add_library(${name} SHARED ${A_SOURCES})
  endif()
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${A_PUBLIC_DEPS} PRIVATE ${A_PRIVATE_DEPS})
  quillon_warnings(${name})
endfunction()

function(quillon_tests name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${A_DEPS} GTest::gtest GTest::gtest_main GTest::gmock)
  quillon_warnings(${name})
  # Each test program gets its own registry and temporary folder, so tests never touch the
  # user's settings and programs can run in parallel.
  set(sandbox ${CMAKE_BINARY_DIR}/test-sandbox/${name})
  file(MAKE_DIRECTORY ${sandbox}/registry ${sandbox}/tmp)
  gtest_discover_tests(${name}
    DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT
      "QUILLON_REGISTRY_DIR=${sandbox}/registry;TMPDIR=${sandbox}/tmp;QUILLON_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
endfunction()

function(quillon_benchmark name)
  if(NOT QUILLON_BENCHMARKS)
    return()
  endif()
  cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${A_DEPS} benchmark::benchmark benchmark::benchmark_main)
  quillon_warnings(${name})
endfunction()
