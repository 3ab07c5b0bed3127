# The live window: a small program on it, an X window capture, and the
# smoke test that drives them under Xvfb with host events.
add_executable(live_demo ${CMAKE_CURRENT_SOURCE_DIR}/live_demo.cpp)
target_link_libraries(live_demo PRIVATE platform)
win16_warnings(live_demo)

find_package(X11)
if(X11_FOUND)
  add_executable(live_xcapture ${CMAKE_CURRENT_SOURCE_DIR}/live_xcapture.cpp)
  target_include_directories(live_xcapture PRIVATE ${PROJECT_SOURCE_DIR}/platform)
  target_link_libraries(live_xcapture PRIVATE platform X11::X11)
  win16_warnings(live_xcapture)
endif()

find_program(WIN16_XVFB_RUN xvfb-run)
if(WIN16_XVFB_RUN AND TARGET live_xcapture)
  add_test(NAME live_smoke_dialog
           COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/live_smoke.sh dialog
                   $<TARGET_FILE:live_demo> $<TARGET_FILE:live_xcapture>
                   ${CMAKE_CURRENT_BINARY_DIR}/live_smoke_dialog)
  set_tests_properties(live_smoke_dialog PROPERTIES TIMEOUT 180 LABELS live)
endif()
