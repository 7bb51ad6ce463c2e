# 32-bit Windows (the driver cleaner's form for the programs that load it).
set(VISTRA_MINGW_TRIPLE i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
