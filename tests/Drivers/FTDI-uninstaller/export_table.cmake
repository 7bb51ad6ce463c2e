# Fails unless the Windows DLL exports exactly the five functions, undecorated, at the ordinals 4 to 8
# (the table starts at 4: nothing at 1 to 3), and imports from Windows' own DLLs only.
# cmake -DOBJDUMP=<objdump> -DLIBRARY=<TraxFTClean.dll> -P export_table.cmake
cmake_minimum_required(VERSION 3.25)
execute_process(COMMAND ${OBJDUMP} -p ${LIBRARY} OUTPUT_VARIABLE headers RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${OBJDUMP} -p failed on ${LIBRARY}")
endif()

string(REGEX MATCH "Ordinal Base[ \t]+([0-9]+)" base_line "${headers}")
set(base ${CMAKE_MATCH_1})
string(REGEX MATCH "Export Address Table[ \t]+([0-9a-fA-F]+)\n" count_line "${headers}")
math(EXPR address_count "0x${CMAKE_MATCH_1}")

# "[Ordinal/Name Pointer] Table" lists "[index] name", the ordinal being the base plus the index.
string(REGEX MATCH "\\[Ordinal/Name Pointer\\] Table\n(([ \t]+\\[ *[0-9]+\\] [^\n]*\n)*)" table "${headers}")
string(REGEX MATCHALL "\\[ *[0-9]+\\] [^\n]*" entries "${CMAKE_MATCH_1}")
set(exported)
foreach(entry IN LISTS entries)
  string(REGEX MATCH "\\[ *([0-9]+)\\] ([^\n]*)" parts "${entry}")
  math(EXPR ordinal "${base} + ${CMAKE_MATCH_1}")
  string(STRIP "${CMAKE_MATCH_2}" name)
  list(APPEND exported "${ordinal} ${name}")
endforeach()
list(SORT exported)

set(expected "4 TraxFT_IsFTDIDriverInstalled" "5 TraxFT_Clean" "6 TraxFT_GetErrorText" "7 TraxFT_GetLogText"
    "8 TraxFT_IsVistraTraxConnected")
if(NOT base EQUAL 4 OR NOT address_count EQUAL 5 OR NOT exported STREQUAL expected)
  message(FATAL_ERROR "ordinal base ${base}, ${address_count} addresses, exported: ${exported}\n"
                      "expected: ordinal base 4, 5 addresses, ${expected}")
endif()

# Windows' own DLLs: the runtime is linked in, so no libgcc, libstdc++ or libwinpthread is needed.
string(REGEX MATCHALL "DLL Name: [^\n]+" imports "${headers}")
set(system_dlls advapi32.dll kernel32.dll msvcrt.dll setupapi.dll shlwapi.dll)
foreach(import IN LISTS imports)
  string(REPLACE "DLL Name: " "" dll "${import}")
  string(TOLOWER "${dll}" dll)
  if(NOT dll IN_LIST system_dlls)
    message(FATAL_ERROR "${LIBRARY} imports ${dll}, which is not one of Windows' own DLLs (${system_dlls})")
  endif()
endforeach()
