# The call check on a compiled fixture of two layers (tests/layer_calls):
# the lower one calls a function, reads a variable and calls the copy of an
# inline function of the higher one, which the check must name; calls down
# and an inline function both layers carry must pass unnoticed.
#   cmake -DCHECK=check_layer_calls.cmake -DNM=nm -DOBJECTS="a.o|b.o" -P check_layer_calls_test.cmake
cmake_policy(VERSION 3.25)
execute_process(COMMAND ${CMAKE_COMMAND} -DNM=${NM} -DCXXFILT=${CXXFILT} -DOBJECTS=${OBJECTS}
                        "-DORDER=low high" -P ${CHECK}
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
set(problems "")
if(rc EQUAL 0)
  string(APPEND problems "the check passed a lower layer that uses the higher one\n")
endif()
foreach(expected "low/calls_up.cpp.o uses HighValue\\(int\\) \\(low is below high\\)"
                 "low/reads_up.cpp.o uses g_high_counter \\(low is below high\\)"
                 "low/calls_inline_up.cpp.o uses HighInline\\(int\\) \\(low is below high\\)")
  if(NOT out MATCHES "${expected}")
    string(APPEND problems "not reported: /${expected}/\n")
  endif()
endforeach()
foreach(unexpected "LowValue" "Shared" "high/defines")
  if(out MATCHES "${unexpected}")
    string(APPEND problems "reported although allowed: ${unexpected}\n")
  endif()
endforeach()
if(problems)
  message(FATAL_ERROR "${problems}check output:\n${out}")
endif()
message(STATUS "call check: the fixture's two upward uses, and nothing else")
