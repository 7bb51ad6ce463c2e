# Tests of the Windows build. Built by a cross compiler, they run under Wine (the build's
# CMAKE_CROSSCOMPILING_EMULATOR), in one Wine prefix per build tree (<build>/wineprefix), which the test
# wine_prefix makes before the first test that needs it; on Windows they run as they are. The machine
# must be able to run the build's programs: Wine runs 64-bit programs wherever it is installed, 32-bit
# ones only with its 32-bit part, so a 32-bit build here builds and checks the DLL and the library, and
# builds its test programs on request only.
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(tests_run_by_default ON)
else()
  set(tests_run_by_default OFF)
endif()
option(VISTRA_RUN_WINDOWS_TESTS "Run the tests of the Windows build (under Wine when cross-compiling)"
       ${tests_run_by_default})

set(VISTRA_WINE_PREFIX ${CMAKE_BINARY_DIR}/wineprefix)
set(under_wine OFF)
if(VISTRA_RUN_WINDOWS_TESTS AND CMAKE_CROSSCOMPILING)
  find_program(VISTRA_WINE wine)
  find_program(VISTRA_WINESERVER NAMES wineserver PATHS /usr/lib/wine)
  if(NOT VISTRA_WINE OR NOT VISTRA_WINESERVER)
    message(STATUS "Wine not found: the tests of the Windows build are built, not run")
    set(VISTRA_RUN_WINDOWS_TESTS OFF)
  else()
    set(under_wine ON)
    # Every test program of this build runs under wine; the prefix is the test's environment.
    set(CMAKE_CROSSCOMPILING_EMULATOR ${VISTRA_WINE})
    # No display needed and none asked for: no Mono or Gecko installation, no debug channels.
    set(wine_options WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml=)
    add_test(NAME wine_prefix
             COMMAND ${CMAKE_COMMAND} -DWINE=${VISTRA_WINE} -DWINESERVER=${VISTRA_WINESERVER}
                     -P ${PROJECT_SOURCE_DIR}/cmake/WinePrefix.cmake)
    set_tests_properties(wine_prefix PROPERTIES FIXTURES_SETUP wine_prefix LABELS windows
                         ENVIRONMENT "WINEPREFIX=${VISTRA_WINE_PREFIX};${wine_options}")
  endif()
endif()

# vistra_add_windows_test(<name> SOURCES <files...> [LIBRARIES <targets...>] [SHARES_MACHINE]
#                         [NOT_UNDER_WINE <tests...>] [OWN_REGISTRY <tests...>])
# A GoogleTest program of the Windows build, run as one test, which lists each case it runs.
# SHARES_MACHINE: the program changes the machine's registry or drive, which every test of the build
# tree shares (one Wine prefix), so it runs alone among those that do. NOT_UNDER_WINE: GoogleTest names of
# cases where Wine differs from Windows (by Microsoft's documentation of the call): they run on Windows,
# not under Wine. OWN_REGISTRY: GoogleTest names of cases that leave the registry changed for good (a key
# owned by SYSTEM, which Wine lets nobody take over); under Wine they run as a second test, on a copy of
# the prefix's registry made afresh for each run, and the program's first test leaves them out.
function(vistra_add_windows_test name)
  cmake_parse_arguments(PARSE_ARGV 1 test "SHARES_MACHINE" "" "SOURCES;LIBRARIES;NOT_UNDER_WINE;OWN_REGISTRY")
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
  add_test(NAME ${name} COMMAND ${name})
  set(tests ${name})
  if(under_wine)
    set(left_out ${test_NOT_UNDER_WINE} ${test_OWN_REGISTRY})
    set_property(TEST ${name} PROPERTY ENVIRONMENT WINEPREFIX=${VISTRA_WINE_PREFIX} ${wine_options})
    if(left_out)
      list(JOIN left_out ":" filter)
      set_property(TEST ${name} APPEND PROPERTY ENVIRONMENT GTEST_FILTER=-${filter})
    endif()
    set_property(TEST ${name} PROPERTY FIXTURES_REQUIRED wine_prefix)
    if(test_OWN_REGISTRY)
      set(copy ${VISTRA_WINE_PREFIX}-${name})
      add_test(NAME ${name}.registry_copy
               COMMAND ${CMAKE_COMMAND} -DSOURCE=${VISTRA_WINE_PREFIX} -DDESTINATION=${copy}
                       -P ${PROJECT_SOURCE_DIR}/cmake/WineRegistryCopy.cmake)
      set_tests_properties(${name}.registry_copy PROPERTIES FIXTURES_SETUP ${name}.registry_copy
                                                            FIXTURES_REQUIRED wine_prefix)
      add_test(NAME ${name}.own_registry COMMAND ${name})
      list(JOIN test_OWN_REGISTRY ":" filter)
      set_tests_properties(${name}.own_registry PROPERTIES FIXTURES_REQUIRED "wine_prefix;${name}.registry_copy")
      set_property(TEST ${name}.own_registry
                   PROPERTY ENVIRONMENT WINEPREFIX=${copy} ${wine_options} GTEST_FILTER=${filter})
      list(APPEND tests ${name}.registry_copy ${name}.own_registry)
    endif()
  endif()
  set_tests_properties(${tests} PROPERTIES LABELS windows)
  if(test_SHARES_MACHINE)
    set_tests_properties(${tests} PROPERTIES RESOURCE_LOCK windows_machine)
  endif()
endfunction()
