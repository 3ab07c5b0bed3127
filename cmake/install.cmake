# cmake --install: the launcher, STAGER, the disk builder, kesdb, libkesdbms.so
# with its chief header, and the platform library with its headers, plus a
# CMake package (find_package(KESDBMS)) and a pkg-config file (kesdbms.pc).
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set_target_properties(platform PROPERTIES OUTPUT_NAME win16 VERSION ${PROJECT_VERSION} SOVERSION 0)
set_target_properties(win16live PROPERTIES VERSION ${PROJECT_VERSION} SOVERSION 0)
install(TARGETS platform win16live EXPORT KESDBMSTargets
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/platform/include/ DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})

set_target_properties(kesdbms PROPERTIES VERSION ${PROJECT_VERSION} SOVERSION 0)
install(TARGETS kesdbms EXPORT KESDBMSTargets LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(FILES ${PROJECT_SOURCE_DIR}/dbms/kesdbms.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})

install(TARGETS launcher stager diskbuilder kesdb RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

install(EXPORT KESDBMSTargets NAMESPACE KESDBMS:: DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/KESDBMS)
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/KESDBMSConfig.cmake.in
                              ${PROJECT_BINARY_DIR}/KESDBMSConfig.cmake
                              INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/KESDBMS)
write_basic_package_version_file(${PROJECT_BINARY_DIR}/KESDBMSConfigVersion.cmake
                                 COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/KESDBMSConfig.cmake ${PROJECT_BINARY_DIR}/KESDBMSConfigVersion.cmake
        DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/KESDBMS)

configure_file(${PROJECT_SOURCE_DIR}/cmake/kesdbms.pc.in ${PROJECT_BINARY_DIR}/kesdbms.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/kesdbms.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

# The README's C example, built against the installed package.
add_test(NAME install_and_build_example
         COMMAND ${CMAKE_COMMAND} -DBUILD_DIR=${PROJECT_BINARY_DIR} -DSOURCE_DIR=${PROJECT_SOURCE_DIR}
                 -DWORK_DIR=${PROJECT_BINARY_DIR}/install-test -DSANITIZE=${WIN16_SANITIZE} -P ${PROJECT_SOURCE_DIR}/cmake/install_test.cmake)
set_tests_properties(install_and_build_example PROPERTIES RUN_SERIAL TRUE TIMEOUT 300)
