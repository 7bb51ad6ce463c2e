# The Windows build: the instrument library and the driver cleaner over Windows' own API (the headers
# and import libraries of mingw-w64) instead of the stand-ins of platform/, and their tests, run under
# Wine when the build cannot run them itself.

# The runtime goes into every module, so the driver cleaner needs nothing beside it but Windows.
add_link_options(-static -static-libgcc -static-libstdc++)

# What platform/ stands in for on Linux is Windows itself here. The USBIO class library is the driver
# maker's: the library compiles against its header and links nothing of it.
add_library(vistra_win32 INTERFACE)
target_link_libraries(vistra_win32 INTERFACE advapi32 shlwapi setupapi)
add_library(vistra_usbio INTERFACE)
target_include_directories(vistra_usbio INTERFACE ${PROJECT_SOURCE_DIR}/platform/usbio/include)

# The program needs a Qt for Windows (CMAKE_PREFIX_PATH) and the instrument maker's SDK library.
find_package(Qt6 QUIET COMPONENTS Core Gui Widgets LinguistTools Test)
if(Qt6_FOUND)
  set(VISTRA_TRAX_SDK_LIBRARY "" CACHE FILEPATH "The instrument maker's SDK library for Windows (import library)")
  add_library(VistraTrax INTERFACE)
  target_include_directories(VistraTrax INTERFACE ${PROJECT_SOURCE_DIR}/platform/sdk/include)
  target_link_libraries(VistraTrax INTERFACE ${VISTRA_TRAX_SDK_LIBRARY})
  set(VISTRA_BUILD_PROGRAM ON)
else()
  message(STATUS "No Qt 6 for Windows found (CMAKE_PREFIX_PATH): the program is not built")
endif()

# GoogleTest from the sources Debian ships with libgtest-dev, built with this build's compiler and
# without the project's warning options (linked below, to what is made after it). Its options are set as
# plain variables (policy CMP0077).
set(VISTRA_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest's sources")
set(CMAKE_POLICY_DEFAULT_CMP0077 NEW)
set(BUILD_GMOCK OFF)
set(INSTALL_GTEST OFF)
add_subdirectory(${VISTRA_GOOGLETEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)

link_libraries(vistra_warnings)
add_subdirectory(src)
if(VISTRA_BUILD_PROGRAM)
  add_subdirectory(resources)
endif()

enable_testing()
include(cmake/WineTests.cmake)
add_subdirectory(tests/windows)
