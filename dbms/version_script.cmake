# Turns dbms/exports (one name per line, '#' comments) into a linker version
# script that makes those names global and everything else local.
file(STRINGS ${IN} _lines)
set(_out "KESDBMS {\n  global:\n")
foreach(_l IN LISTS _lines)
  string(REGEX REPLACE "#.*" "" _l "${_l}")
  string(STRIP "${_l}" _l)
  if(_l)
    string(APPEND _out "    ${_l};\n")
  endif()
endforeach()
string(APPEND _out "  local:\n    *;\n};\n")
file(WRITE ${OUT}.tmp "${_out}")
file(COPY_FILE ${OUT}.tmp ${OUT} ONLY_IF_DIFFERENT)
