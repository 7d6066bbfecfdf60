# 32-bit x86 Linux, with the cross compiler of Debian's g++-i686-linux-gnu
# (which, unlike g++-multilib, can be installed beside the other cross
# compilers). An x86-64 kernel runs the programs itself; they are started
# through the target's dynamic loader (i686-linux-gnu-run.sh) so that they
# find the target's C and C++ libraries in the cross compiler's root, which
# the host may lack.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(XMLMIN_TRIPLE i686-linux-gnu)
set(CMAKE_C_COMPILER ${XMLMIN_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${XMLMIN_TRIPLE}-g++)
list(APPEND CMAKE_FIND_ROOT_PATH /usr/${XMLMIN_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
if(NOT DEFINED CMAKE_CROSSCOMPILING_EMULATOR)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/${XMLMIN_TRIPLE}-run.sh)
endif()
