# Runs an example and compares its standard output with the expected file,
# byte for byte; standard error must stay empty and the status 0.
#
#   cmake -DPROGRAM=<executable> -DEXPECTED=<file> -DDIR=<working dir>
#         [-DEMULATOR=<command>] -P check_output.cmake -- [ARG...]
#
# EMULATOR (a list: program and arguments) runs the program of a cross build.
# The output is read as text, so a Windows program's CR LF line ends compare
# as line feeds.

foreach(var PROGRAM EXPECTED DIR)
    if(NOT DEFINED ${var})
        message(FATAL_ERROR "check_output.cmake needs -D${var}=...")
    endif()
endforeach()

set(args "")
set(take OFF)
math(EXPR last "${CMAKE_ARGC} - 1")
foreach(i RANGE ${last})
    if(take)
        list(APPEND args "${CMAKE_ARGV${i}}")
    elseif(CMAKE_ARGV${i} STREQUAL "--")
        set(take ON)
    endif()
endforeach()

execute_process(COMMAND ${EMULATOR} ${PROGRAM} ${args}
    WORKING_DIRECTORY ${DIR}
    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
file(READ ${EXPECTED} want)
if(NOT status EQUAL 0 OR NOT err STREQUAL "" OR NOT out STREQUAL want)
    message(FATAL_ERROR "${PROGRAM} ${args}: status ${status}\n"
        "--- expected\n${want}--- actual\n${out}--- standard error\n${err}")
endif()
