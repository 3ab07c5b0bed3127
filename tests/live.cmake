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

# The launcher with --live installs the sample distribution by host events
# alone (registered once the launcher has the option).
if(WIN16_XVFB_RUN AND TARGET live_xcapture AND TARGET launcher AND TARGET tidewater_disks)
  file(READ ${PROJECT_SOURCE_DIR}/tools/launcher/options.cpp _launcher_options)
  string(FIND "${_launcher_options}" "\"--live\"" _has_live)
  if(NOT _has_live EQUAL -1)
    add_test(NAME live_smoke_stager
             COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/live_smoke.sh stager
                     $<TARGET_FILE:launcher> $<TARGET_FILE:live_xcapture>
                     ${CMAKE_CURRENT_BINARY_DIR}/live_smoke_stager ${TIDEWATER_DISKS})
    set_tests_properties(live_smoke_stager PROPERTIES TIMEOUT 300 LABELS live)
  endif()
endif()
