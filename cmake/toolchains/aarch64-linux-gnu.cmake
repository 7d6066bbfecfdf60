# 64-bit Arm Linux, with the cross compiler of Debian's g++-aarch64-linux-gnu;
# programs and tests run under qemu-user.
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(XMLMIN_TRIPLE aarch64-linux-gnu)
include(${CMAKE_CURRENT_LIST_DIR}/linux-gnu-cross.cmake)
xmlmin_qemu_emulator(qemu-aarch64)
