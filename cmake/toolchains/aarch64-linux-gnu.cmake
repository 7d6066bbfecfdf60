# 64-bit Arm Linux, with the cross compiler of Debian's g++-aarch64-linux-gnu;
# programs and tests run under qemu-user with the target's C library from
# the cross compiler's root.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(XMLMIN_TRIPLE aarch64-linux-gnu)
set(CMAKE_C_COMPILER ${XMLMIN_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${XMLMIN_TRIPLE}-g++)
list(APPEND CMAKE_FIND_ROOT_PATH /usr/${XMLMIN_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
if(NOT DEFINED CMAKE_CROSSCOMPILING_EMULATOR)
    find_program(XMLMIN_QEMU qemu-aarch64 REQUIRED)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${XMLMIN_QEMU} -L /usr/${XMLMIN_TRIPLE})
endif()
