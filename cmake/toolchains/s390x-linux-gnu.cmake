# Big-endian 64-bit IBM Z Linux, with the cross compiler of Debian's
# g++-s390x-linux-gnu; programs and tests run under qemu-user.
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(XMLMIN_TRIPLE s390x-linux-gnu)
include(${CMAKE_CURRENT_LIST_DIR}/linux-gnu-cross.cmake)
xmlmin_qemu_emulator(qemu-s390x)
