# What xmlmin brings into a parent project that adds it from source: neither
# its tests nor its install rules, and the profiles program only when the
# parent asks for it with XMLMIN_BUILD_PROGRAMS=ON.
if(TARGET xmlmin_tests OR TARGET c_smoke OR TARGET example_count_elements OR XMLMIN_INSTALL)
    message(FATAL_ERROR "xmlmin added its tests or install rules to a parent project")
endif()
if(XMLMIN_BUILD_PROGRAMS AND NOT TARGET profiles)
    message(FATAL_ERROR "XMLMIN_BUILD_PROGRAMS=ON gave no profiles target")
elseif(NOT XMLMIN_BUILD_PROGRAMS AND TARGET profiles)
    message(FATAL_ERROR "xmlmin added its profiles program to a parent project")
endif()
