# Installs the build into a scratch prefix, builds the README's example
# against the installed CMake package, runs it, and builds it once more
# through pkg-config.
file(REMOVE_RECURSE ${WORK_DIR})
set(prefix ${WORK_DIR}/prefix)
function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "failed (${rc}): ${ARGN}\n${out}\n${err}")
  endif()
  set(LAST_OUTPUT "${out}" PARENT_SCOPE)
endfunction()
run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})
foreach(f lib/libkesdbms.so lib/libwin16.so include/kesdbms.h include/windows.h
          lib/cmake/KESDBMS/KESDBMSConfig.cmake lib/pkgconfig/kesdbms.pc)
  if(NOT EXISTS ${prefix}/${f})
    message(FATAL_ERROR "not installed: ${f}")
  endif()
endforeach()
# A sanitized build installs sanitized libraries: the example must carry the
# same runtime.
set(cflags "")
if(SANITIZE)
  set(cflags "-fsanitize=address,undefined")
endif()
run(${CMAKE_COMMAND} -S ${SOURCE_DIR}/examples/kesdbms_hello -B ${WORK_DIR}/hello -G Ninja
    -DCMAKE_PREFIX_PATH=${prefix} -DCMAKE_BUILD_TYPE=Release "-DCMAKE_C_FLAGS=${cflags}")
run(${CMAKE_COMMAND} --build ${WORK_DIR}/hello)
set(ENV{LD_LIBRARY_PATH} ${prefix}/lib)
set(ENV{ASAN_OPTIONS} "detect_leaks=0")
run(${WORK_DIR}/hello/hello ${WORK_DIR}/machine)
if(NOT LAST_OUTPUT MATCHES "Baptiste, Jean.*Marsh, Oliver.*Moreau, Anne.*first name under M: Marsh, Oliver")
  message(FATAL_ERROR "unexpected output of the example:\n${LAST_OUTPUT}")
endif()
# A second run reopens the saved phone book instead of filling it again.
run(${WORK_DIR}/hello/hello ${WORK_DIR}/machine)
string(REGEX MATCHALL "555-01" hits "${LAST_OUTPUT}")
list(LENGTH hits n)
if(NOT n EQUAL 3)
  message(FATAL_ERROR "the reopened phone book does not hold three entries:\n${LAST_OUTPUT}")
endif()
# pkg-config
set(ENV{PKG_CONFIG_PATH} ${prefix}/lib/pkgconfig)
run(pkg-config --cflags --libs kesdbms)
string(STRIP "${LAST_OUTPUT}" flags)
separate_arguments(flags UNIX_COMMAND "${flags}")
run(cc ${cflags} ${SOURCE_DIR}/examples/kesdbms_hello/hello.c ${flags} -o ${WORK_DIR}/hello_pc)
run(${WORK_DIR}/hello_pc ${WORK_DIR}/machine-pc)
message(STATUS "installed package builds and runs the example")
