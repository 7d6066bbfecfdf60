# What the Debian cross toolchains for Linux targets share; included by each
# target's toolchain file once it has set CMAKE_SYSTEM_PROCESSOR and
# XMLMIN_TRIPLE. The compilers are Debian's g++-<triple> and gcc-<triple>;
# libraries, headers and packages come from the cross compiler's root only,
# programs from the host.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_C_COMPILER ${XMLMIN_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${XMLMIN_TRIPLE}-g++)
list(APPEND CMAKE_FIND_ROOT_PATH /usr/${XMLMIN_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Programs and tests of a target the host cannot run itself go through
# qemu-user, with the target's C library from the cross compiler's root.
macro(xmlmin_qemu_emulator qemu)
    if(NOT DEFINED CMAKE_CROSSCOMPILING_EMULATOR)
        find_program(XMLMIN_QEMU ${qemu} REQUIRED)
        set(CMAKE_CROSSCOMPILING_EMULATOR ${XMLMIN_QEMU} -L /usr/${XMLMIN_TRIPLE})
    endif()
endmacro()
