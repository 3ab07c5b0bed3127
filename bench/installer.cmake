# STAGER's expander, packer and plain copy against their peers (included from
# bench/CMakeLists.txt): libtiff's LZW decoder, compress -b14, dd bs=16384.
find_package(TIFF)
win16_require(TIFF_FOUND "libtiff (the expander benchmark's peer)" libtiff-dev)
add_executable(installer_bench ${CMAKE_CURRENT_LIST_DIR}/installer_bench.cpp)
target_link_libraries(installer_bench PRIVATE diskbuilder_core stager_core platform TIFF::TIFF
                      benchmark::benchmark)
win16_warnings(installer_bench)
