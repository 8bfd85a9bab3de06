# Checks that a module's dynamic symbol table defines exactly the global symbols of its version
# script (whose list a unit test checks against the entry points in host/Plugin.h).
# cmake -DNM=<nm> -DMODULE=<file> -DVERSION_SCRIPT=<map> -P CheckExports.cmake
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
file(READ ${VERSION_SCRIPT} script)
string(REGEX REPLACE "/\\*[^*]*\\*/" "" script "${script}")
string(REGEX REPLACE ".*global:(.*)local:.*" "\\1" script "${script}")
string(REGEX MATCHALL "[A-Za-z_][A-Za-z0-9_]*" expected "${script}")
list(SORT expected)
if(NOT names STREQUAL expected)
  message(FATAL_ERROR "exported: ${names}\nexpected: ${expected}")
endif()
message(STATUS "exactly the version script's symbols are exported")
