# cmake --install: the launcher, STAGER, the disk builder, kesdb, libkesdbms.so
# with its chief header, and the platform library with its headers, plus a
# CMake package (find_package(KESDBMS)) and a pkg-config file (kesdbms.pc).
# Two components, library and tools, which cpack makes Debian packages of.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set_target_properties(platform PROPERTIES OUTPUT_NAME win16 VERSION ${PROJECT_VERSION} SOVERSION 0)
set_target_properties(win16live PROPERTIES VERSION ${PROJECT_VERSION} SOVERSION 0)
install(TARGETS platform win16live EXPORT KESDBMSTargets
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT library)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/platform/include/ DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}
        COMPONENT library)

set_target_properties(kesdbms PROPERTIES VERSION ${PROJECT_VERSION} SOVERSION 0)
install(TARGETS kesdbms EXPORT KESDBMSTargets LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
        COMPONENT library)
install(FILES ${PROJECT_SOURCE_DIR}/dbms/kesdbms.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}
        COMPONENT library)

install(TARGETS launcher stager diskbuilder kesdb RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
        COMPONENT tools)

install(EXPORT KESDBMSTargets NAMESPACE KESDBMS:: DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/KESDBMS
        COMPONENT library)
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/KESDBMSConfig.cmake.in
                              ${PROJECT_BINARY_DIR}/KESDBMSConfig.cmake
                              INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/KESDBMS)
write_basic_package_version_file(${PROJECT_BINARY_DIR}/KESDBMSConfigVersion.cmake
                                 COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/KESDBMSConfig.cmake ${PROJECT_BINARY_DIR}/KESDBMSConfigVersion.cmake
        DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/KESDBMS COMPONENT library)

configure_file(${PROJECT_SOURCE_DIR}/cmake/kesdbms.pc.in ${PROJECT_BINARY_DIR}/kesdbms.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/kesdbms.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig
        COMPONENT library)

# Debian packages (cpack -G DEB in the build folder), one per component:
#   libkesdbms      libkesdbms.so and libwin16.so with their headers, the CMake
#                   package and kesdbms.pc: what a program that uses the
#                   library builds and runs with;
#   kesdbms-tools   the launcher, STAGER, the disk builder and kesdb.
# Their dependencies on Debian's libraries are found by dpkg-shlibdeps
# (dpkg-dev); the stand-in's screen font is fonts-dejavu-core.
set(CPACK_PACKAGE_NAME kesdbms)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "STAGER and KESDBMS")
set(CPACK_PACKAGE_CONTACT "KESDBMS maintainers <kesdbms@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "KESDBMS record database library on a Windows 3.x stand-in")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL library tools)
set(CPACK_COMPONENT_TOOLS_DEPENDS library)
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_LIBRARY_PACKAGE_NAME libkesdbms)
set(CPACK_DEBIAN_LIBRARY_PACKAGE_SECTION libdevel)
set(CPACK_COMPONENT_LIBRARY_DESCRIPTION
    "KESDBMS record database library and the Windows 3.x stand-in it runs on (libkesdbms.so, libwin16.so, their headers, a CMake package and kesdbms.pc)")
set(CPACK_DEBIAN_LIBRARY_PACKAGE_DEPENDS fonts-dejavu-core)
set(CPACK_DEBIAN_TOOLS_PACKAGE_NAME kesdbms-tools)
set(CPACK_DEBIAN_TOOLS_PACKAGE_SECTION utils)
set(CPACK_COMPONENT_TOOLS_DESCRIPTION
    "STAGER installer launcher, disk builder and the kesdb database inspector")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${PROJECT_BINARY_DIR}/platform ${PROJECT_BINARY_DIR}/dbms)
include(CPack)

# The README's C example, built against the installed package.
add_test(NAME install_and_build_example
         COMMAND ${CMAKE_COMMAND} -DBUILD_DIR=${PROJECT_BINARY_DIR} -DSOURCE_DIR=${PROJECT_SOURCE_DIR}
                 -DWORK_DIR=${PROJECT_BINARY_DIR}/install-test -DSANITIZE=${WIN16_SANITIZE} -P ${PROJECT_SOURCE_DIR}/cmake/install_test.cmake)
set_tests_properties(install_and_build_example PROPERTIES RUN_SERIAL TRUE TIMEOUT 300)
# The Debian package of the library, unpacked into a scratch root, builds
# and runs the same example.
add_test(NAME debian_package_builds_example
         COMMAND bash ${PROJECT_SOURCE_DIR}/cmake/deb_test.sh ${PROJECT_BINARY_DIR}
                 ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR}/deb-test ${WIN16_SANITIZE})
set_tests_properties(debian_package_builds_example PROPERTIES RUN_SERIAL TRUE TIMEOUT 300)
