# The layer check on small platform trees: each case writes a tree (its
# layers.txt and files of include lines), runs check_layers.cmake on it and
# expects it to pass or to fail, with what it must print.
#   cmake -DCHECK=platform/check_layers.cmake -DWORK=DIR -P check_layers_test.cmake
cmake_policy(VERSION 3.25)
if(NOT CHECK OR NOT WORK)
  message(FATAL_ERROR "usage: cmake -DCHECK=check_layers.cmake -DWORK=DIR -P check_layers_test.cmake")
endif()

set(_failures "")

# layer_case(NAME PASS|FAIL REGEX LAYERS_TXT FILE LINE [FILE LINE ...]):
# FILE gets LINE (an #include line, or any text); a file named twice gets
# both lines.
function(layer_case name outcome regex layers_txt)
  set(root ${WORK}/${name})
  file(REMOVE_RECURSE ${root})
  file(MAKE_DIRECTORY ${root})
  file(WRITE ${root}/layers.txt "# lowest first\n${layers_txt}\n")
  set(files ${ARGN})
  list(LENGTH files n)
  math(EXPR last "${n} - 1")
  foreach(i RANGE 0 ${last} 2)
    math(EXPR j "${i} + 1")
    list(GET files ${i} path)
    list(GET files ${j} line)
    file(APPEND ${root}/${path} "${line}\n")
  endforeach()
  execute_process(COMMAND ${CMAKE_COMMAND} -DPLATFORM=${root} -P ${CHECK}
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  set(ok TRUE)
  if(outcome STREQUAL "PASS" AND NOT rc EQUAL 0)
    set(ok FALSE)
  elseif(outcome STREQUAL "FAIL" AND rc EQUAL 0)
    set(ok FALSE)
  endif()
  if(NOT out MATCHES "${regex}")
    set(ok FALSE)
  endif()
  if(NOT ok)
    set(_failures "${_failures}${name}: expected ${outcome} printing /${regex}/, got exit ${rc}:\n${out}\n" PARENT_SCOPE)
  endif()
endfunction()

set(L "layers host kernel user")

# Downward, own-layer, own-folder and public includes pass.
layer_case(clean PASS "no upward include: host < kernel < user" "${L}"
  host/a.h "#pragma once"
  kernel/k.h "#include \"host/a.h\""
  kernel/k.cpp "#include \"k.h\""
  user/u.cpp "#include \"kernel/k.h\""
  user/u.cpp "#include \"host/a.h\""
  user/u.cpp "#include \"win16/user.h\""
  user/u.cpp "#include \"windows.h\""
  user/u_test.cpp "#include \"user/u.h\""
  include/win16/user.h "#include \"user/u.h\"")

# One include up a layer fails and names the file and the include.
layer_case(upward FAIL "host/a.cpp includes user/u.h \\(host is below user\\)" "${L}"
  host/a.cpp "#include \"host/a.h\""
  host/a.cpp "#include \"user/u.h\""
  user/u.h "#pragma once")

# Two layers up, from a header.
layer_case(upward_header FAIL "host/a.h includes user/u.h" "${L}"
  host/a.h "#include \"user/u.h\"")

# Tests are units of their layer too.
layer_case(upward_test FAIL "kernel/k_test.cpp includes user/u.h" "${L}"
  kernel/k_test.cpp "#include \"user/u.h\"")

# Blanks inside the directive do not hide it.
layer_case(spaced FAIL "kernel/k.cpp includes user/u.h" "${L}"
  kernel/k.cpp "  #  include  \"user/u.h\"")

# Nor does a sub-folder of a layer.
layer_case(subfolder FAIL "host/sub/b.cpp includes kernel/k.h" "${L}"
  host/sub/b.cpp "#include \"kernel/k.h\"")

# A path that climbs out of its folder cannot be placed.
layer_case(dotdot FAIL "host/a.cpp includes \\.\\./user/u.h \\(a path out of its folder\\)" "${L}"
  host/a.cpp "#include \"../user/u.h\"")

# A folder with code that layers.txt does not name.
layer_case(unplaced FAIL "extra/ holds code but is not a layer" "${L}"
  extra/x.cpp "#include \"host/a.h\"")

# layers.txt takes no exceptions.
layer_case(exception FAIL "is allowed: exception"
  "${L}\nexception host/a.cpp user/u.h"
  host/a.cpp "#include \"user/u.h\"")

layer_case(no_layers FAIL "names no layers" "# nothing"
  host/a.cpp "#include \"host/a.h\"")

if(_failures)
  message(FATAL_ERROR "${_failures}")
endif()
message(STATUS "layer check: every case as expected")
