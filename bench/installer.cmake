# STAGER's expander, packer and plain copy against their peers (included from
# bench/CMakeLists.txt): libtiff's LZW decoder, compress -b14, dd bs=16384.
find_package(TIFF)
win16_require(TIFF_FOUND "libtiff (the expander benchmark's peer)" libtiff-dev)
add_executable(installer_bench ${CMAKE_CURRENT_LIST_DIR}/installer_bench.cpp)
target_link_libraries(installer_bench PRIVATE diskbuilder_core stager_core platform TIFF::TIFF
                      benchmark::benchmark)
win16_warnings(installer_bench)

# A whole installation of a large package (73 files, 64 MB, on two disks)
# by the launcher against putting the same files in place directly; the
# demo's installation with and without its screenshots.
add_executable(package_bench ${CMAKE_CURRENT_LIST_DIR}/package_bench.cpp ${CMAKE_CURRENT_LIST_DIR}/big_package.cpp)
target_link_libraries(package_bench PRIVATE diskbuilder_core benchmark::benchmark)
target_compile_definitions(package_bench PRIVATE PACKAGE_BENCH_DIR="${CMAKE_BINARY_DIR}/bench/bigpkg"
                                                 LAUNCHER_PATH="$<TARGET_FILE:launcher>"
                                                 DEMO_DISKS_DIR="${CMAKE_BINARY_DIR}/examples/tidewater/disks")
add_dependencies(package_bench launcher tidewater_disks)
win16_warnings(package_bench)
