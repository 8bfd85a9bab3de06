# Checks that a module's dynamic symbol table defines exactly the plugin's twelve entry points.
# cmake -DNM=<nm> -DMODULE=<file> -P CheckExports.cmake
execute_process(COMMAND ${NM} -D --defined-only ${MODULE}
  OUTPUT_VARIABLE table RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "${NM} failed on ${MODULE}")
endif()
string(REGEX MATCHALL "[^\n]+" lines "${table}")
set(names "")
foreach(line IN LISTS lines)
  string(REGEX REPLACE "^.* ([^ ]+)$" "\\1" name "${line}")
  list(APPEND names ${name})
endforeach()
list(SORT names)
set(expected ClosePlugin Compare DeleteFiles ExitFAR FreeFindData GetFindData GetOpenPluginInfo
             GetPluginInfo OpenPlugin ProcessKey PutFiles SetStartupInfo)
if(NOT names STREQUAL expected)
  message(FATAL_ERROR "exported: ${names}\nexpected: ${expected}")
endif()
message(STATUS "exactly the twelve entry points are exported")
