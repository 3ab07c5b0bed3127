# Fails on an include that points up a layer of the platform (see
# platform/layers.txt for the order).
#   cmake -DPLATFORM=platform -P check_layers.cmake
#
# Every folder of the platform that holds code is a layer named in
# layers.txt (platform/include, the public headers, is for everyone). A
# unit (tests too) may include the private headers of its own layer and of
# the layers below it, by their path from the platform's root
# ("kernel/task_hooks.h") or by a plain name in its own folder; an include
# that climbs out with ".." is refused, as the check could not place it.
cmake_policy(VERSION 3.25)
if(NOT PLATFORM OR NOT IS_DIRECTORY "${PLATFORM}")
  message(FATAL_ERROR "PLATFORM: no such folder: ${PLATFORM}")
endif()

# layers.txt: comments, blank lines and one line "layers A B C ...".
file(STRINGS ${PLATFORM}/layers.txt _lines)
set(_layers "")
foreach(_l IN LISTS _lines)
  string(STRIP "${_l}" _l)
  if(_l STREQUAL "" OR _l MATCHES "^#")
    continue()
  endif()
  if(_l MATCHES "^layers( |$)" AND NOT _layers)
    string(REGEX REPLACE " +" ";" _layers "${_l}")
    list(POP_FRONT _layers)
  else()
    message(FATAL_ERROR "layers.txt: only one line \"layers ...\" is allowed: ${_l}")
  endif()
endforeach()
if(NOT _layers)
  message(FATAL_ERROR "layers.txt names no layers")
endif()

set(_bad "")
# A folder with code that layers.txt does not place would escape the check.
file(GLOB _dirs LIST_DIRECTORIES true RELATIVE ${PLATFORM} ${PLATFORM}/*)
foreach(_d IN LISTS _dirs)
  if(NOT IS_DIRECTORY ${PLATFORM}/${_d} OR _d STREQUAL "include")
    continue()
  endif()
  file(GLOB_RECURSE _code ${PLATFORM}/${_d}/*.cpp ${PLATFORM}/${_d}/*.c ${PLATFORM}/${_d}/*.h)
  if(_code AND NOT _d IN_LIST _layers)
    string(APPEND _bad "  ${_d}/ holds code but is not a layer of layers.txt\n")
  endif()
endforeach()

foreach(_area IN LISTS _layers)
  list(FIND _layers ${_area} _rank)
  file(GLOB_RECURSE _files RELATIVE ${PLATFORM}
       ${PLATFORM}/${_area}/*.cpp ${PLATFORM}/${_area}/*.c ${PLATFORM}/${_area}/*.h)
  foreach(_f IN LISTS _files)
    file(STRINGS ${PLATFORM}/${_f} _incs REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(_i IN LISTS _incs)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*" "\\1" _inc "${_i}")
      if(_inc MATCHES "(^|/)\\.\\.(/|$)")
        string(APPEND _bad "  ${_f} includes ${_inc} (a path out of its folder)\n")
        continue()
      endif()
      if(NOT _inc MATCHES "/")
        continue()  # its own folder, or a public header (windows.h)
      endif()
      string(REGEX REPLACE "/.*" "" _to "${_inc}")
      list(FIND _layers ${_to} _to_rank)
      if(_to_rank GREATER _rank)
        string(APPEND _bad "  ${_f} includes ${_inc} (${_area} is below ${_to})\n")
      endif()
    endforeach()
  endforeach()
endforeach()
if(_bad)
  message(FATAL_ERROR "the platform's layers are crossed:\n${_bad}")
endif()
list(JOIN _layers " < " _order)
message(STATUS "no upward include: ${_order}")
