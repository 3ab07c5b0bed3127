# Whether a library pulls in a windowing stack (SDL, X11, xcb, Wayland) at
# run time, directly or through the libraries it needs, as ldd resolves them.
#   cmake -DLIB=libkesdbms.so -DEXPECT=absent -P check_window_libs.cmake
#   cmake -DLIB=libwin16live.so -DEXPECT=present -P check_window_libs.cmake
cmake_policy(VERSION 3.25)
execute_process(COMMAND ldd ${LIB} OUTPUT_VARIABLE _ldd RESULT_VARIABLE _rc)
if(NOT _rc EQUAL 0)
  message(FATAL_ERROR "ldd failed on ${LIB}")
endif()
if(_ldd MATCHES "not found")
  message(FATAL_ERROR "ldd cannot resolve every library of ${LIB}:\n${_ldd}")
endif()
get_filename_component(_name ${LIB} NAME)
string(REGEX MATCHALL "lib(SDL2|X11|Xext|xcb|wayland)[^ ]*" _window "${_ldd}")
list(REMOVE_DUPLICATES _window)
if(EXPECT STREQUAL "absent" AND _window)
  message(FATAL_ERROR "${_name} needs a windowing stack: ${_window}\n${_ldd}")
elseif(EXPECT STREQUAL "present" AND NOT _window)
  message(FATAL_ERROR "${_name} does not need SDL or X11, yet it is the live window:\n${_ldd}")
elseif(NOT EXPECT MATCHES "^(absent|present)$")
  message(FATAL_ERROR "EXPECT must be absent or present")
endif()
message(STATUS "${_name}: window libraries ${EXPECT} (${_window})")
