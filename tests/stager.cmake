# Whole installations: STAGER run by the launcher's own code on small
# distributions of its own, built with the disk builder, checked by what is
# on the drives, in WIN.INI and in the transcript.
file(GLOB _stager_tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/stager_*_test.cpp)
if(_stager_tests)
  add_executable(stager_install_test ${_stager_tests})
  target_link_libraries(stager_install_test PRIVATE testsupport launcher_core diskbuilder_core
                        GTest::gtest GTest::gtest_main Threads::Threads)
  win16_warnings(stager_install_test)
  gtest_discover_tests(stager_install_test DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                       PROPERTIES ENVIRONMENT "WIN16_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
endif()
