# Fails unless the library exports exactly the five functions.
execute_process(COMMAND nm -D --defined-only ${LIBRARY} OUTPUT_VARIABLE symbols RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "nm failed on ${LIBRARY}")
endif()
string(REGEX REPLACE "[0-9a-f]+ [A-Za-z] ([^\n]+)" "\\1" names "${symbols}")
string(REPLACE "\n" ";" names "${names}")
list(REMOVE_ITEM names "")
list(SORT names)
set(expected TraxFT_Clean TraxFT_GetErrorText TraxFT_GetLogText TraxFT_IsFTDIDriverInstalled
  TraxFT_IsVistraTraxConnected)
if(NOT names STREQUAL expected)
  message(FATAL_ERROR "exported: ${names}\nexpected: ${expected}")
endif()
