# STAGER's expander, packer and plain copy against their peers (included from
# bench/CMakeLists.txt): libtiff's LZW decoder, compress -b14, dd bs=16384.
find_package(TIFF QUIET)
if(NOT TIFF_FOUND OR NOT TARGET diskbuilder_core)
  message(STATUS "libtiff or the disk builder missing: the installer benchmark is skipped")
  return()
endif()
add_executable(installer_bench ${CMAKE_CURRENT_LIST_DIR}/installer_bench.cpp)
target_link_libraries(installer_bench PRIVATE diskbuilder_core stager_core platform TIFF::TIFF
                      benchmark::benchmark)
win16_warnings(installer_bench)
