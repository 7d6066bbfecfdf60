# 32-bit x86 Linux, with the cross compiler of Debian's g++-i686-linux-gnu
# (which, unlike g++-multilib, can be installed beside the other cross
# compilers). An x86-64 kernel runs the programs itself; they are started
# through the target's dynamic loader (i686-linux-gnu-run.sh) so that they
# find the target's C and C++ libraries in the cross compiler's root, which
# the host may lack.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(XMLMIN_TRIPLE i686-linux-gnu)
include(${CMAKE_CURRENT_LIST_DIR}/linux-gnu-cross.cmake)
if(NOT DEFINED CMAKE_CROSSCOMPILING_EMULATOR)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/${XMLMIN_TRIPLE}-run.sh)
endif()
