# Makes the Wine prefix named by WINEPREFIX once; a prefix that is there already is kept. wineserver -w
# waits until its registry is written out, and the mark written last tells a whole prefix from one whose
# making was cut short, which is made afresh.
# WINEPREFIX=<prefix> cmake -DWINE=<wine> -DWINESERVER=<wineserver> -P WinePrefix.cmake
set(prefix $ENV{WINEPREFIX})
if(NOT prefix)
  message(FATAL_ERROR "WINEPREFIX is not set")
endif()
if(EXISTS ${prefix}/.made)
  return()
endif()
message(STATUS "Making the Wine prefix ${prefix}")
file(REMOVE_RECURSE ${prefix})
execute_process(COMMAND ${WINE} wineboot -i COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND ${WINESERVER} -w COMMAND_ERROR_IS_FATAL ANY)
file(TOUCH ${prefix}/.made)
