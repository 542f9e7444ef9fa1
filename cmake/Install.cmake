# What `cmake --install` gives an application: the library, its headers, a CMake package and a pkg-config file.
# Each finds the others by a relative path, so --prefix may name any folder.
include(CMakePackageConfigHelpers)
include(GNUInstallDirs)

install(TARGETS zavirezer EXPORT zavirezer INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(DIRECTORY include/zavirezer TYPE INCLUDE)

set(package_folder ${CMAKE_INSTALL_LIBDIR}/cmake/zavirezer)
install(EXPORT zavirezer NAMESPACE zavirezer:: FILE zavirezerConfig.cmake DESTINATION ${package_folder})
write_basic_package_version_file(zavirezerConfigVersion.cmake COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/zavirezerConfigVersion.cmake DESTINATION ${package_folder})

file(RELATIVE_PATH include_from_lib ${CMAKE_INSTALL_FULL_LIBDIR} ${CMAKE_INSTALL_FULL_INCLUDEDIR})
configure_file(cmake/zavirezer.pc.in zavirezer.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/zavirezer.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

file(RELATIVE_PATH lib_from_bin ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_FULL_LIBDIR})
set_target_properties(zv-play PROPERTIES INSTALL_RPATH $ORIGIN/${lib_from_bin})
install(TARGETS zv-play)
