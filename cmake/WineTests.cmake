# Tests of the Windows build. Built by a cross compiler, they run under Wine, in one Wine prefix made
# once per build tree (<build>/wineprefix); on Windows they run as they are. The machine must be able to
# run the build's programs: Wine runs 64-bit programs wherever it is installed, 32-bit ones only with
# its 32-bit part, so a 32-bit build here builds and checks the DLL and the library, and builds its test
# programs on request only.
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(tests_run_by_default ON)
else()
  set(tests_run_by_default OFF)
endif()
option(VISTRA_RUN_WINDOWS_TESTS "Run the tests of the Windows build (under Wine when cross-compiling)"
       ${tests_run_by_default})

set(VISTRA_WINE_PREFIX ${CMAKE_BINARY_DIR}/wineprefix)
if(VISTRA_RUN_WINDOWS_TESTS AND CMAKE_CROSSCOMPILING)
  find_program(VISTRA_WINE wine)
  find_program(VISTRA_WINESERVER NAMES wineserver PATHS /usr/lib/wine)
  if(NOT VISTRA_WINE OR NOT VISTRA_WINESERVER)
    message(STATUS "Wine not found: the tests of the Windows build are built, not run")
    set(VISTRA_RUN_WINDOWS_TESTS OFF)
  else()
    # No display needed and none asked for: no Mono or Gecko installation, no debug channels.
    set(wine_environment_options WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml=)
    set(wine_environment WINEPREFIX=${VISTRA_WINE_PREFIX} ${wine_environment_options})
    set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_COMMAND} -E env ${wine_environment} ${VISTRA_WINE})
    # The prefix is made once and kept; wineserver -w waits until its registry is written out.
    set(prefix_made ${VISTRA_WINE_PREFIX}/.made)
    add_custom_command(
      OUTPUT ${prefix_made}
      COMMAND ${CMAKE_COMMAND} -E env ${wine_environment} ${VISTRA_WINE} wineboot -i
      COMMAND ${CMAKE_COMMAND} -E env ${wine_environment} ${VISTRA_WINESERVER} -w
      COMMAND ${CMAKE_COMMAND} -E touch ${prefix_made}
      COMMENT "Making the Wine prefix ${VISTRA_WINE_PREFIX}"
      VERBATIM)
    add_custom_target(wine_prefix ALL DEPENDS ${prefix_made})
  endif()
endif()

# vistra_add_windows_test(<name> SOURCES <files...> [LIBRARIES <targets...>] [SHARES_MACHINE]
#                         [OWN_REGISTRY <tests...>])
# A GoogleTest program of the Windows build, run as one test. SHARES_MACHINE: the program changes the
# machine's registry or drive, which every test of the build tree shares (one Wine prefix), so it runs
# alone among those that do. OWN_REGISTRY: GoogleTest names of tests that leave the registry changed
# for good (a key owned by SYSTEM, which Wine lets nobody take over); they run as a second test, on a
# copy of the prefix's registry made afresh for each run, and the program's first test leaves them out.
function(vistra_add_windows_test name)
  cmake_parse_arguments(PARSE_ARGV 1 test "SHARES_MACHINE" "" "SOURCES;LIBRARIES;OWN_REGISTRY")
  # A program that does not run here is built on request only.
  if(VISTRA_RUN_WINDOWS_TESTS)
    add_executable(${name} ${test_SOURCES})
  else()
    add_executable(${name} EXCLUDE_FROM_ALL ${test_SOURCES})
  endif()
  target_link_libraries(${name} PRIVATE ${test_LIBRARIES} GTest::gtest_main)
  if(NOT VISTRA_RUN_WINDOWS_TESTS)
    return()
  endif()
  set(tests ${name})
  if(test_OWN_REGISTRY)
    list(JOIN test_OWN_REGISTRY ":" own_registry)
    add_test(NAME ${name} COMMAND ${name} --gtest_brief=1 --gtest_filter=-${own_registry})
    set(copy ${VISTRA_WINE_PREFIX}-${name})
    add_test(NAME ${name}.registry_copy
             COMMAND ${CMAKE_COMMAND} -DSOURCE=${VISTRA_WINE_PREFIX} -DDESTINATION=${copy}
                     -P ${PROJECT_SOURCE_DIR}/cmake/WineRegistryCopy.cmake)
    add_test(NAME ${name}.own_registry
             COMMAND ${CMAKE_COMMAND} -E env WINEPREFIX=${copy} ${wine_environment_options} ${VISTRA_WINE}
                     $<TARGET_FILE:${name}> --gtest_brief=1 --gtest_filter=${own_registry})
    set_tests_properties(${name}.registry_copy PROPERTIES FIXTURES_SETUP ${name}.registry_copy)
    set_tests_properties(${name}.own_registry PROPERTIES FIXTURES_REQUIRED ${name}.registry_copy)
    list(APPEND tests ${name}.registry_copy ${name}.own_registry)
  else()
    add_test(NAME ${name} COMMAND ${name} --gtest_brief=1)
  endif()
  set_tests_properties(${tests} PROPERTIES LABELS windows)
  if(test_SHARES_MACHINE)
    set_tests_properties(${tests} PROPERTIES RESOURCE_LOCK windows_machine)
  endif()
endfunction()
