find_package(GTest REQUIRED)

# One test program per folder below tests/unit (tests/unit/host -> test_host,
# tests/unit/framework/ui -> test_framework_ui). Tests find their fixtures through
# QV_SOURCE_DIR and may make scratch files below QV_TEST_TMP. Each program links the lowest
# layer its folder tests: the engine's tests never link the screen or the program's views.
function(qv_test_layer rel out)
  if(rel STREQUAL "host")
    set(${out} qv_host PARENT_SCOPE)
  elseif(rel STREQUAL "framework_stream")
    set(${out} qv_stream PARENT_SCOPE)
  elseif(rel STREQUAL "framework_screen")
    set(${out} qv_screen PARENT_SCOPE)
  elseif(rel STREQUAL "framework_ui")
    set(${out} qv_ui PARENT_SCOPE)
  elseif(rel MATCHES "^app" OR rel STREQUAL "resources")
    set(${out} qv_app PARENT_SCOPE)
  else()
    set(${out} qv_engine PARENT_SCOPE)
  endif()
endfunction()
file(GLOB_RECURSE QV_UNIT_TEST_FILES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/unit/*.cpp)
set(QV_UNIT_TEST_DIRS)
foreach(f IN LISTS QV_UNIT_TEST_FILES)
  get_filename_component(d ${f} DIRECTORY)
  list(APPEND QV_UNIT_TEST_DIRS ${d})
endforeach()
list(REMOVE_DUPLICATES QV_UNIT_TEST_DIRS)
foreach(d IN LISTS QV_UNIT_TEST_DIRS)
  file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR}/tests/unit ${d})
  string(REPLACE "/" "_" name "test_${rel}")
  file(GLOB files CONFIGURE_DEPENDS ${d}/*.cpp)
  add_executable(${name} ${files})
  qv_test_layer(${rel} layer)
  target_link_libraries(${name} PRIVATE ${layer} GTest::gtest GTest::gtest_main)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests/unit)
  target_compile_definitions(${name} PRIVATE QV_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "QV_TEST_TMP=${CMAKE_BINARY_DIR}/tmp")
endforeach()

# The layer rule over every include edge of src/ and tools/, headers too, against the one
# table of allowed folder-to-folder edges (tests/layers.txt).
find_package(Python3 REQUIRED COMPONENTS Interpreter)
add_test(NAME layer_rule
         COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tests/check_layers.py ${CMAKE_SOURCE_DIR})
# Each command number defined once (base/commands.h), no library code that ends the
# process, and no mutable static storage outside the program state and the framework's state.
add_test(NAME seam_rules
         COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tests/check_seams.py ${CMAKE_SOURCE_DIR})

# Fuzz targets: each fuzz/NAME.cpp defines LLVMFuzzerTestOneInput. The ordinary suite
# replays the seed corpus fuzz/corpus/NAME through it. Only the readers of views and the
# terminal's input decoder link the screen.
function(qv_fuzz_layer name out)
  if(name STREQUAL "view_load")
    set(${out} qv_app PARENT_SCOPE)
  elseif(name STREQUAL "input_decode")
    set(${out} qv_screen PARENT_SCOPE)
  elseif(name STREQUAL "resource_file")
    set(${out} qv_stream PARENT_SCOPE)
  else()
    set(${out} qv_engine PARENT_SCOPE)
  endif()
endfunction()
file(GLOB QV_FUZZ_TARGETS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/fuzz/*.cpp)
# The fuzz build (tools/fuzz.sh) builds this target alone: the fuzz targets and the layers
# they link, none of the unit tests or programs, which the test build already compiles.
if(QV_FUZZ)
  add_custom_target(qv_fuzz_targets)
endif()
list(FILTER QV_FUZZ_TARGETS EXCLUDE REGEX "replay_main\\.cpp$")
foreach(f IN LISTS QV_FUZZ_TARGETS)
  get_filename_component(n ${f} NAME_WE)
  qv_fuzz_layer(${n} layer)
  add_executable(replay_${n} ${f} ${CMAKE_SOURCE_DIR}/fuzz/replay_main.cpp)
  target_link_libraries(replay_${n} PRIVATE ${layer})
  add_test(NAME fuzz_replay_${n} COMMAND replay_${n} ${CMAKE_SOURCE_DIR}/fuzz/corpus/${n})
  if(QV_FUZZ)
    add_executable(fuzz_${n} ${f})
    target_compile_options(fuzz_${n} PRIVATE -fsanitize=fuzzer)
    target_link_options(fuzz_${n} PRIVATE -fsanitize=fuzzer)
    target_link_libraries(fuzz_${n} PRIVATE ${layer})
    add_dependencies(qv_fuzz_targets fuzz_${n})
  endif()
endforeach()

# End-to-end tests: each tests/e2e/*.sh runs the real programs (in tmux where a screen is
# needed) with the build directory as its first argument. The helpers the tests source
# (lib.sh, the harness; jobs_fixture.sh, the drives of the job tests) are no tests.
file(GLOB QV_E2E_TESTS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/e2e/*.sh)
list(FILTER QV_E2E_TESTS EXCLUDE REGEX "/(lib|jobs_fixture)\\.sh$")
foreach(f IN LISTS QV_E2E_TESTS)
  get_filename_component(n ${f} NAME_WE)
  add_test(NAME e2e_${n} COMMAND bash ${f} ${CMAKE_BINARY_DIR})
endforeach()
# The longest entries (about 60, 40, 20 and 15 s on 2 cores) start first, so that a parallel
# run on a clean build does not end with one of them running alone; without this ctest
# orders by the times of a previous run only.
foreach(t IN ITEMS e2e_qvtool_linux_tree:60 e2e_totals_past_2g:40 e2e_desktop_session:20
               e2e_desktop_resize_jobs:15 e2e_desktop_backup_restore:12 test_app_monkey:11)
  string(REPLACE ":" ";" cost_pair ${t})
  list(GET cost_pair 0 name)
  list(GET cost_pair 1 seconds)
  if(TEST ${name})
    set_tests_properties(${name} PROPERTIES COST ${seconds})
  endif()
endforeach()
# The tree comparison the end-to-end tests use, over trees of its own.
add_test(NAME tree_compare
         COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tests/tree_compare_test.py)
