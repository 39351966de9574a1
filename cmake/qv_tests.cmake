find_package(GTest REQUIRED)

# One test program per folder below tests/unit (tests/unit/host -> test_host,
# tests/unit/framework/ui -> test_framework_ui). Tests find their fixtures through
# QV_SOURCE_DIR and may make scratch files below QV_TEST_TMP.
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
  target_link_libraries(${name} PRIVATE qv_app GTest::gtest GTest::gtest_main)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests/unit)
  target_compile_definitions(${name} PRIVATE QV_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "QV_TEST_TMP=${CMAKE_BINARY_DIR}/tmp")
endforeach()

# No file of the host, framework-stream or engine layers may include the screen or the views.
set(QV_NO_SCREEN_FILES ${QV_HOST_SOURCES} ${QV_STREAM_SOURCES} ${QV_ENGINE_SOURCES} ${QVTOOL_SOURCES})
string(REPLACE ";" "\n" QV_NO_SCREEN_TEXT "${QV_NO_SCREEN_FILES}")
file(WRITE ${CMAKE_BINARY_DIR}/no_screen_files.txt "${QV_NO_SCREEN_TEXT}\n")
add_test(NAME layer_rule
         COMMAND ${CMAKE_SOURCE_DIR}/tests/check_layers.sh ${CMAKE_BINARY_DIR}/no_screen_files.txt)

# Fuzz targets: each fuzz/NAME.cpp defines LLVMFuzzerTestOneInput. The ordinary suite
# replays the seed corpus fuzz/corpus/NAME through it.
file(GLOB QV_FUZZ_TARGETS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/fuzz/*.cpp)
list(FILTER QV_FUZZ_TARGETS EXCLUDE REGEX "replay_main\\.cpp$")
foreach(f IN LISTS QV_FUZZ_TARGETS)
  get_filename_component(n ${f} NAME_WE)
  add_executable(replay_${n} ${f} ${CMAKE_SOURCE_DIR}/fuzz/replay_main.cpp)
  target_link_libraries(replay_${n} PRIVATE qv_app)
  add_test(NAME fuzz_replay_${n} COMMAND replay_${n} ${CMAKE_SOURCE_DIR}/fuzz/corpus/${n})
  if(QV_FUZZ)
    add_executable(fuzz_${n} ${f})
    target_compile_options(fuzz_${n} PRIVATE -fsanitize=fuzzer)
    target_link_options(fuzz_${n} PRIVATE -fsanitize=fuzzer)
    target_link_libraries(fuzz_${n} PRIVATE qv_app)
  endif()
endforeach()

# End-to-end tests: each tests/e2e/*.sh runs the real programs (in tmux where a screen is
# needed) with the build directory as its first argument.
file(GLOB QV_E2E_TESTS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/e2e/*.sh)
list(FILTER QV_E2E_TESTS EXCLUDE REGEX "/lib\\.sh$")
foreach(f IN LISTS QV_E2E_TESTS)
  get_filename_component(n ${f} NAME_WE)
  add_test(NAME e2e_${n} COMMAND bash ${f} ${CMAKE_BINARY_DIR})
endforeach()
