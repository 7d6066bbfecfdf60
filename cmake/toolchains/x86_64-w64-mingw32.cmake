# 64-bit Windows, with the cross compiler of Debian's g++-mingw-w64-x86-64;
# programs and tests run under wine, with its own diagnostics silenced so that
# they stay out of the programs' standard error.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(XMLMIN_TRIPLE x86_64-w64-mingw32)
# The compilers of the POSIX thread model: only they have std::mutex, which
# GoogleTest needs. Programs link their run-time libraries statically, so they
# run without the compiler's DLLs beside them.
set(CMAKE_C_COMPILER ${XMLMIN_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${XMLMIN_TRIPLE}-g++-posix)
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)
set(CMAKE_RC_COMPILER ${XMLMIN_TRIPLE}-windres)
list(APPEND CMAKE_FIND_ROOT_PATH /usr/${XMLMIN_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
if(NOT DEFINED CMAKE_CROSSCOMPILING_EMULATOR)
    find_program(XMLMIN_WINE wine REQUIRED)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_COMMAND} -E env WINEDEBUG=-all ${XMLMIN_WINE})
endif()
