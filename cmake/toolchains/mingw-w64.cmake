# Cross build for Windows with mingw-w64 (Debian's gcc-mingw-w64 packages). The including file sets
# VISTRA_MINGW_TRIPLE (i686-w64-mingw32 or x86_64-w64-mingw32). The posix flavour of the compiler
# gives the C++ library its threads; the runtime is linked statically (see cmake/Windows.cmake).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_VERSION 6.1)

set(CMAKE_C_COMPILER ${VISTRA_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VISTRA_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${VISTRA_MINGW_TRIPLE}-windres)

# Headers and libraries of the target come from the mingw-w64 tree (and a Qt for Windows, when given
# through CMAKE_PREFIX_PATH); programs run during the build come from the host.
set(CMAKE_FIND_ROOT_PATH /usr/${VISTRA_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)
