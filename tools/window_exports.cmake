# Writes the linker options that make the program export what the window module takes from it:
# every symbol of Tessaro's own the module leaves undefined, each exported from the program
# and pulled into it (-u) from the layers' libraries.
#   cmake -DNM=nm -DMODULE=tessaro-window.so -DOUT=window-exports.rsp -P window_exports.cmake
# OUT is rewritten only when it changes, so the program is linked again only then.
execute_process(COMMAND ${NM} -D --undefined-only ${MODULE}
                OUTPUT_VARIABLE listing RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${NM} could not list ${MODULE}")
endif()
string(REPLACE "\n" ";" lines "${listing}")
set(options "")
foreach(line IN LISTS lines)
  # Tessaro's names are in its namespace: "7tessaro" in every mangled name of them.
  if(line MATCHES " U ([^ @]*7tessaro[^ @]*)")
    string(APPEND options "-Wl,--export-dynamic-symbol=${CMAKE_MATCH_1}\n-Wl,-u,${CMAKE_MATCH_1}\n")
  endif()
endforeach()
file(WRITE "${OUT}.new" "${options}")
file(COPY_FILE "${OUT}.new" "${OUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUT}.new")
