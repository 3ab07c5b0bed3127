# The live window: a small program on it, an X window capture, and the
# smoke tests that drive them under Xvfb with host events.
add_executable(live_demo ${CMAKE_CURRENT_SOURCE_DIR}/live_demo.cpp)
target_link_libraries(live_demo PRIVATE platform win16live)
win16_warnings(live_demo)

find_package(X11)
win16_require(X11_FOUND "Xlib" libx11-dev)
# The capture writes its PNG with the platform's PNG writer, compiled in.
find_package(PNG REQUIRED)
add_executable(live_xcapture ${CMAKE_CURRENT_SOURCE_DIR}/live_xcapture.cpp
                             ${PROJECT_SOURCE_DIR}/platform/host/png_writer.cpp)
target_include_directories(live_xcapture PRIVATE ${PROJECT_SOURCE_DIR}/platform)
target_link_libraries(live_xcapture PRIVATE platform X11::X11 PNG::PNG)
win16_warnings(live_xcapture)

find_program(WIN16_XVFB_RUN xvfb-run)
win16_require(WIN16_XVFB_RUN "xvfb-run (the live window's tests)" xvfb)
add_test(NAME live_smoke_dialog
         COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/live_smoke.sh dialog
                 $<TARGET_FILE:live_demo> $<TARGET_FILE:live_xcapture>
                 ${CMAKE_CURRENT_BINARY_DIR}/live_smoke_dialog)
set_tests_properties(live_smoke_dialog PROPERTIES TIMEOUT 180 LABELS live)

# The launcher with --live installs the sample distribution by host events
# alone.
add_test(NAME live_smoke_stager
         COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/live_smoke.sh stager
                 $<TARGET_FILE:launcher> $<TARGET_FILE:live_xcapture>
                 ${CMAKE_CURRENT_BINARY_DIR}/live_smoke_stager ${TIDEWATER_DISKS})
set_tests_properties(live_smoke_stager PROPERTIES TIMEOUT 300 LABELS live)
