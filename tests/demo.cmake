# The demo's installation: Tidewater Notes from its two built disks into
# fresh machines (unattended, and by the example script), and the demo
# command itself as a user runs it.

add_executable(demo_install_test ${CMAKE_CURRENT_SOURCE_DIR}/demo_install_test.cpp)
# libpng reads the screenshots back.
find_package(PNG REQUIRED)
target_link_libraries(demo_install_test PRIVATE launcher_core GTest::gtest GTest::gtest_main
                      Threads::Threads PNG::PNG)
target_compile_definitions(demo_install_test PRIVATE
  TIDEWATER_DISKS_DIR="${TIDEWATER_DISKS}"
  TIDEWATER_SRC_DIR="${PROJECT_BINARY_DIR}/examples/tidewater/src"
  TIDEWATER_EXAMPLE_SCRIPT="${PROJECT_SOURCE_DIR}/examples/tidewater/notes-and-spelling.script"
  DEMO_TEST_WORK_DIR="${CMAKE_CURRENT_BINARY_DIR}/demo_install")
add_dependencies(demo_install_test tidewater_disks)
win16_warnings(demo_install_test)
gtest_discover_tests(demo_install_test DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60)

# ./run demo's own path: scripts/demo.sh on this build, twice (each run
# starts from a fresh machine) and with the example script. Every run uses
# the build's one demo folder, hence the lock.
add_test(NAME demo_command
         COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/demo_command.sh ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR})
set_tests_properties(demo_command PROPERTIES RESOURCE_LOCK demo_folder TIMEOUT 300)
