# Whole installations of a two-group package: Program Manager groups made
# over DDE, the real-mode message instead, and a machine without Program
# Manager.

add_executable(progman_install_test ${CMAKE_CURRENT_SOURCE_DIR}/progman_install_test.cpp)
target_link_libraries(progman_install_test PRIVATE testsupport launcher_core diskbuilder_core
                      GTest::gtest GTest::gtest_main Threads::Threads)
target_compile_definitions(progman_install_test PRIVATE
  PROGMAN_TEST_WORK_DIR="${CMAKE_CURRENT_BINARY_DIR}/progman_install")
win16_warnings(progman_install_test)
gtest_discover_tests(progman_install_test DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60)
