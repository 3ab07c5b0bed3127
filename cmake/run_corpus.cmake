# Runs the corpus driver (DRIVER CORPUS) with TMPDIR set to the empty
# folder WORK, and fails when it fails or leaves anything in WORK.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
execute_process(COMMAND ${CMAKE_COMMAND} -E env TMPDIR=${WORK} ${DRIVER} ${CORPUS}
                RESULT_VARIABLE rc)
file(GLOB left ${WORK}/*)
file(REMOVE_RECURSE ${WORK})
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the corpus driver failed: ${rc}")
endif()
if(left)
  message(FATAL_ERROR "left behind in TMPDIR: ${left}")
endif()
