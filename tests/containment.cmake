# Containment: hostile distributions installed into fresh machines beside
# host files they must not reach (the suite's table), and the
# whole-installation fuzz target whose seed corpus runs as a test.
add_library(containment_sandbox STATIC ${CMAKE_CURRENT_SOURCE_DIR}/containment/sandbox.cpp)
target_include_directories(containment_sandbox PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(containment_sandbox PUBLIC platform)
win16_warnings(containment_sandbox)

add_executable(containment_test ${CMAKE_CURRENT_SOURCE_DIR}/containment/containment_test.cpp)
target_link_libraries(containment_test PRIVATE testsupport containment_sandbox launcher_core diskbuilder_core
                      GTest::gtest GTest::gtest_main Threads::Threads)
win16_warnings(containment_test)
gtest_discover_tests(containment_test DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60)

set(_install_fuzz ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/install_fuzz.cpp)
add_executable(install_fuzz_corpus ${_install_fuzz} ${PROJECT_SOURCE_DIR}/installer/fuzz/corpus_main.cpp)
target_link_libraries(install_fuzz_corpus PRIVATE containment_sandbox launcher_core)
win16_warnings(install_fuzz_corpus)
add_test(NAME install_fuzz_corpus
         COMMAND install_fuzz_corpus ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/corpus/install
                 ${PROJECT_SOURCE_DIR}/examples/tidewater/SETUP.INF)

win16_add_fuzzer(install SOURCES ${_install_fuzz} LIBS containment_sandbox launcher_core)
