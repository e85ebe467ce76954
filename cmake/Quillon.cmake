# Helpers shared by every folder's CMakeLists.txt.
#
#   quillon_library(NAME [SHARED|STATIC] SOURCES ... [PUBLIC_DEPS ...] [PRIVATE_DEPS ...])
#   quillon_tests(NAME SOURCES ... DEPS ...)       GoogleTest program registered with CTest
#   quillon_benchmark(NAME SOURCES ... DEPS ...)   Google Benchmark program (not run by CTest)
#   quillon_heavy_tests(NAME [MATCHING regex])     its tests count for several of CTest's slots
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
  add_executable(${name} ${A_SOURCES} ${PROJECT_SOURCE_DIR}/cmake/TestMain.cpp)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${A_DEPS} GTest::gtest GTest::gmock)
  quillon_warnings(${name})
  # Each test program gets its own registry and temporary folder (set up by TestMain.cpp), so
  # tests never touch the user's settings and programs can run in parallel.
  target_compile_definitions(${name} PRIVATE
    QUILLON_TEST_SANDBOX="${CMAKE_BINARY_DIR}/test-sandbox/${name}"
    QUILLON_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60)
endfunction()

# quillon_qt_tests(NAME SOURCES ... DEPS ...): like quillon_tests, for tests that drive windows:
# the program's main makes a QApplication on the offscreen platform (cmake/QtTestMain.cpp).
function(quillon_qt_tests name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
  find_package(Qt6 REQUIRED COMPONENTS Widgets Test)
  add_executable(${name} ${A_SOURCES} ${PROJECT_SOURCE_DIR}/cmake/QtTestMain.cpp)
  set_target_properties(${name} PROPERTIES AUTOMOC ON)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${A_DEPS} Qt6::Widgets Qt6::Test GTest::gtest GTest::gmock)
  quillon_warnings(${name})
  target_compile_definitions(${name} PRIVATE
    QUILLON_TEST_SANDBOX="${CMAKE_BINARY_DIR}/test-sandbox/${name}"
    QUILLON_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()

# quillon_heavy_tests(NAME [MATCHING regex])
#
# The tests of the test program NAME (all, or those whose names match the regex) start a web
# engine, a browser or an X server: each takes several processors at once (the browser and
# its page's process, the emulator's code compiled on several threads). Each counts for
# QUILLON_HEAVY_PROCESSORS (2) of CTest's -j slots, so that `ctest -j N` runs no more of them at
# once than the machine has room for: one at a time on two cores, a few beside the light
# tests on eight. Call it in the folder of the program, after quillon_tests or
# quillon_qt_tests: the tests are known only once the program is built, and the properties
# are set as CTest reads the list it made.
set(QUILLON_HEAVY_PROCESSORS 2)
# A movie check runs one browser that mostly waits for the movie's frame rate: about a quarter
# of a processor, with bursts as the browser starts. It counts as one, so that on a small
# machine it runs beside a light test, never beside a heavy one.
set(QUILLON_MOVIE_CHECK_PROCESSORS 1)
function(quillon_heavy_tests name)
  cmake_parse_arguments(A "" "MATCHING" "" ${ARGN})
  if(NOT A_MATCHING)
    set(A_MATCHING ".")
  endif()
  set(file ${CMAKE_CURRENT_BINARY_DIR}/${name}_heavy.cmake)
  file(WRITE ${file}
"foreach(test IN LISTS ${name}_TESTS)
  if(test MATCHES [==[${A_MATCHING}]==])
    set_tests_properties(\"\${test}\" PROPERTIES PROCESSORS ${QUILLON_HEAVY_PROCESSORS})
  endif()
endforeach()
")
  # Read after the file of discovered tests that gtest_discover_tests added before.
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${file})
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

# quillon_movie_checks(NAME name WRITER target [ARGS ...] [PARTS n] [TIMEOUT seconds])
#
# CTest tests labelled "movie": <name>_write empties <build>/movies/<name> and runs the
# writer program with ARGS and --movie-dir=<that folder>, where it writes *.swf and
# *.steps.json (tests/movie/MovieDir.h); <name>_check then runs tests/movie/check.mjs on the
# folder (structure with swf-parser, the steps in Ruffle). With PARTS n there are n checks,
# <name>_check_1 to <name>_check_n, each of every nth movie, that CTest may run side by side.
# The checks require the writer through the fixture <name>_movies. The checker bounds each
# movie by itself; TIMEOUT (default 3600 s) is only the backstop for a whole check.
function(quillon_movie_checks)
  cmake_parse_arguments(A "" "NAME;WRITER;TIMEOUT;PARTS" "ARGS" ${ARGN})
  if(NOT A_NAME OR NOT A_WRITER)
    message(FATAL_ERROR "quillon_movie_checks needs NAME and WRITER")
  endif()
  if(NOT A_TIMEOUT)
    set(A_TIMEOUT 3600)
  endif()
  if(NOT A_PARTS)
    set(A_PARTS 1)
  endif()
  find_program(QUILLON_NODE NAMES node nodejs)
  if(NOT QUILLON_NODE)
    set(QUILLON_NODE node)
  endif()
  set(dir ${CMAKE_BINARY_DIR}/movies/${A_NAME})
  # Its own sandbox: the writer runs beside the same program's unit tests.
  set(sandbox ${CMAKE_BINARY_DIR}/test-sandbox/${A_NAME}-movies)
  file(MAKE_DIRECTORY ${sandbox}/registry ${sandbox}/tmp)
  # The writer's command line goes through a generated file, so any argument survives as is.
  set(args "")
  foreach(arg IN LISTS A_ARGS)
    string(APPEND args " [==[${arg}]==]")
  endforeach()
  set(run ${CMAKE_BINARY_DIR}/movies/${A_NAME}-writer.cmake)
  file(GENERATE OUTPUT ${run} CONTENT
"set(writer [==[$<TARGET_FILE:${A_WRITER}>]==])
set(args${args})
set(dir [==[${dir}]==])
file(REMOVE_RECURSE \"\${dir}\")
file(MAKE_DIRECTORY \"\${dir}\")
execute_process(COMMAND \"\${writer}\" \${args} \"--movie-dir=\${dir}\" RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR \"the movie writer \${writer} failed: \${rc}\")
endif()
")
  add_test(NAME ${A_NAME}_write COMMAND ${CMAKE_COMMAND} -P ${run})
  set_tests_properties(${A_NAME}_write PROPERTIES
    FIXTURES_SETUP ${A_NAME}_movies LABELS movie TIMEOUT 300
    ENVIRONMENT "TMPDIR=${sandbox}/tmp;QUILLON_REGISTRY_DIR=${sandbox}/registry;QUILLON_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
  foreach(part RANGE 1 ${A_PARTS})
    if(A_PARTS EQUAL 1)
      set(check ${A_NAME}_check)
      set(only "")
    else()
      set(check ${A_NAME}_check_${part})
      set(only --part ${part}/${A_PARTS})
    endif()
    add_test(NAME ${check} COMMAND ${QUILLON_NODE} ${PROJECT_SOURCE_DIR}/tests/movie/check.mjs ${dir} ${only})
    set_tests_properties(${check} PROPERTIES
      FIXTURES_REQUIRED ${A_NAME}_movies LABELS movie TIMEOUT ${A_TIMEOUT}
      PROCESSORS ${QUILLON_MOVIE_CHECK_PROCESSORS})
  endforeach()
endfunction()
