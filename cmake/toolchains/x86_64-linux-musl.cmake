# 64-bit x86 Linux with musl instead of the GNU C library, with Debian's
# musl-tools: static programs that run on this machine as they are.
#
# musl comes without a C++ library. C builds with musl-gcc; C++ builds with
# the system's g++ through the same specs (musl's headers and start files,
# its libc.a), plus Debian's libstdc++, which was built for glibc:
#  - its headers, after musl's own are put first by the specs, with the glibc
#    names that its configuration headers use from x86_64-linux-musl-glibc.h;
#  - its archive, linked statically, with the few glibc names that it and the
#    unwinder refer to supplied by x86_64-linux-musl-compat.c, which also
#    gives its locale objects glibc's layout;
#  - --eh-frame-hdr, which gcc drops for static links, so that the unwinder
#    finds the frame tables through that file's _dl_find_object.
# The reader itself needs none of this: only GoogleTest and the test programs
# use the C++ library.
set(XMLMIN_MUSL_SPECS /usr/lib/x86_64-linux-musl/musl-gcc.specs)
if(NOT EXISTS ${XMLMIN_MUSL_SPECS})
    message(FATAL_ERROR "musl's gcc specs are missing (Debian: musl-tools)")
endif()
set(CMAKE_C_COMPILER musl-gcc)
set(CMAKE_CXX_COMPILER g++)
# CMake finds no archiver for link-time optimisation beside a wrapper script
# named musl-gcc; gcc's own serve both languages.
find_program(XMLMIN_GCC_AR gcc-ar)
find_program(XMLMIN_GCC_RANLIB gcc-ranlib)
foreach(language C CXX)
    set(CMAKE_${language}_COMPILER_AR ${XMLMIN_GCC_AR})
    set(CMAKE_${language}_COMPILER_RANLIB ${XMLMIN_GCC_RANLIB})
endforeach()

execute_process(COMMAND g++ -dumpversion OUTPUT_VARIABLE XMLMIN_GXX_VERSION
                OUTPUT_STRIP_TRAILING_WHITESPACE)
string(REGEX MATCH "^[0-9]+" XMLMIN_GXX_MAJOR "${XMLMIN_GXX_VERSION}")
set(XMLMIN_CXX_HEADERS "-isystem /usr/include/c++/${XMLMIN_GXX_MAJOR} \
-isystem /usr/include/x86_64-linux-gnu/c++/${XMLMIN_GXX_MAJOR}")
set(CMAKE_CXX_FLAGS_INIT "-specs=${XMLMIN_MUSL_SPECS} ${XMLMIN_CXX_HEADERS} \
-include ${CMAKE_CURRENT_LIST_DIR}/x86_64-linux-musl-glibc.h")

# The compatibility object, compiled once per build tree (the toolchain file
# is read again for every check CMake compiles, each in a tree of its own).
set(XMLMIN_MUSL_COMPAT ${CMAKE_BINARY_DIR}/x86_64-linux-musl-compat.o)
if(NOT EXISTS ${XMLMIN_MUSL_COMPAT})
    execute_process(COMMAND musl-gcc -O2 -c ${CMAKE_CURRENT_LIST_DIR}/x86_64-linux-musl-compat.c
                            -o ${XMLMIN_MUSL_COMPAT}
                    RESULT_VARIABLE XMLMIN_MUSL_COMPAT_STATUS)
    if(NOT XMLMIN_MUSL_COMPAT_STATUS EQUAL 0)
        message(FATAL_ERROR "cannot compile x86_64-linux-musl-compat.c with musl-gcc")
    endif()
endif()
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -Wl,--eh-frame-hdr ${XMLMIN_MUSL_COMPAT} \
-Wl,--wrap=__newlocale -Wl,--wrap=__duplocale")

# Nothing built for glibc is looked for: libraries and packages only below
# CMAKE_FIND_ROOT_PATH (GoogleTest built with this file), so tests that need
# another library (libxml2) are left out.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
