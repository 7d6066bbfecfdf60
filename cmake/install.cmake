# Install rules and package files of xmlmin; the Debian packages are built
# from these by debian/rules.
#
# Included at the end of the top-level CMakeLists.txt. A project that adds
# xmlmin with add_subdirectory gets no install rules unless it asks for them,
# so installing the parent does not drag the reader's files along.

option(XMLMIN_INSTALL "Generate the install rules of xmlmin" ${PROJECT_IS_TOP_LEVEL})
if(NOT XMLMIN_INSTALL)
    return()
endif()

include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(XMLMIN_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/xmlmin)
set(XMLMIN_PKGCONFIG_DIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

# An installed shared build finds its library next to itself, wherever the
# tree was installed or unpacked.
if(BUILD_SHARED_LIBS AND TARGET profiles)
    file(RELATIVE_PATH xmlmin_bin_to_lib
         ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_FULL_LIBDIR})
    set_target_properties(profiles PROPERTIES INSTALL_RPATH "$ORIGIN/${xmlmin_bin_to_lib}")
endif()

# The target's own interface names include/; another header directory is
# added to the exported target so that consumers find the header there.
set(xmlmin_includes "")
if(NOT CMAKE_INSTALL_INCLUDEDIR STREQUAL "include")
    set(xmlmin_includes INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
endif()
set(xmlmin_targets xmlmin)
if(TARGET xmlmin_static)
    list(APPEND xmlmin_targets xmlmin_static)
endif()
install(TARGETS ${xmlmin_targets} EXPORT xmlminTargets
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT Development
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT Runtime
            NAMELINK_COMPONENT Development
    RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT Runtime
    ${xmlmin_includes})
install(FILES ${PROJECT_SOURCE_DIR}/reader/include/xmlmin.h
    ${PROJECT_SOURCE_DIR}/reader/include/xmlmin.hpp
    DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT Development)
if(TARGET profiles)
    install(TARGETS profiles
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT Runtime)
    install(FILES ${PROJECT_SOURCE_DIR}/docs/profiles.1
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT Runtime)
endif()

# CMake package: find_package(xmlmin CONFIG REQUIRED) gives xmlmin::xmlmin.
install(EXPORT xmlminTargets
    NAMESPACE xmlmin::
    DESTINATION ${XMLMIN_CMAKE_DIR}
    COMPONENT Development)
configure_package_config_file(
    ${CMAKE_CURRENT_LIST_DIR}/xmlminConfig.cmake.in
    ${PROJECT_BINARY_DIR}/xmlminConfig.cmake
    INSTALL_DESTINATION ${XMLMIN_CMAKE_DIR})
# The shared library's SONAME changes with the major version, and so does
# what a consumer may expect of the interface.
write_basic_package_version_file(
    ${PROJECT_BINARY_DIR}/xmlminConfigVersion.cmake
    VERSION ${PROJECT_VERSION}
    COMPATIBILITY SameMajorVersion)
install(FILES
    ${PROJECT_BINARY_DIR}/xmlminConfig.cmake
    ${PROJECT_BINARY_DIR}/xmlminConfigVersion.cmake
    DESTINATION ${XMLMIN_CMAKE_DIR}
    COMPONENT Development)

# pkg-config: the prefix is worked out from where the .pc file lies, so a tree
# installed with `cmake --install --prefix DIR` (or moved afterwards) is found
# where it is. Only directories below the prefix can be reached that way.
# A distribution's package is never moved and states its prefix instead, so
# that pkg-config recognises the system's own directories in the flags and
# leaves them out, as it does for every other package there.
option(XMLMIN_RELOCATABLE_PKGCONFIG
       "xmlmin.pc finds the prefix from its own place (OFF: CMAKE_INSTALL_PREFIX)" ON)
foreach(dir LIBDIR INCLUDEDIR)
    if(IS_ABSOLUTE "${CMAKE_INSTALL_${dir}}")
        message(FATAL_ERROR "xmlmin.pc needs CMAKE_INSTALL_${dir} relative to the prefix")
    endif()
endforeach()
if(XMLMIN_RELOCATABLE_PKGCONFIG)
    file(RELATIVE_PATH xmlmin_pc_to_prefix /${XMLMIN_PKGCONFIG_DIR} /)
    string(REGEX REPLACE "/$" "" xmlmin_pc_to_prefix "${xmlmin_pc_to_prefix}")
    set(XMLMIN_PC_PREFIX "\${pcfiledir}/${xmlmin_pc_to_prefix}")
else()
    set(XMLMIN_PC_PREFIX "${CMAKE_INSTALL_PREFIX}")
endif()
# Users of a Windows DLL import Wrd_delimiters (see xmlmin.h). Where a tree
# holds the archive beside the DLL, pkg-config cannot tell which one a build
# links, and such users define XMLMIN_DLL themselves.
set(XMLMIN_PC_CFLAGS "")
get_target_property(xmlmin_kind xmlmin TYPE)
if(WIN32 AND xmlmin_kind STREQUAL "SHARED_LIBRARY" AND NOT XMLMIN_SHARED_AND_STATIC)
    set(XMLMIN_PC_CFLAGS " -DXMLMIN_DLL")
endif()
configure_file(${CMAKE_CURRENT_LIST_DIR}/xmlmin.pc.in ${PROJECT_BINARY_DIR}/xmlmin.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/xmlmin.pc
    DESTINATION ${XMLMIN_PKGCONFIG_DIR} COMPONENT Development)
