# Runs the profiles program on one fixture of tests/cases and checks its
# standard output (byte for byte), its standard error and its exit status.
#
#   cmake -DPROFILES=<executable> -DCASES=<cases dir> -DNAME=<case> -DWORK=<scratch dir>
#       -DPROJECT_VERSION=<version> [-DEMULATOR=<command>] [-DSYSTEM=<system>]
#       [-DCRLF=ON] -P run_case.cmake
#
# EMULATOR (a list: program and arguments) runs the program of a cross build,
# for SYSTEM (CMAKE_SYSTEM_NAME of the build). CRLF=ON expects the line ends
# of a Windows program's text streams: each line feed of the expected
# standard output and error written as CR LF.
#
# A case is NAME plus any of:
#   NAME.xml     the input, copied into a fresh working directory as nimbo.xml
#   NAME.args    the arguments, one a line (an empty file: no argument at all);
#                without it the program gets "nimbo.xml"
#   NAME.cmake   included before the run, for inputs too large or too odd to
#                keep as files; it may write into ${dir}, set ${args}, set
#                ${stdout_to} to send standard output to that file unchecked,
#                set ${stdin_from} to a file for standard input, and set
#                ${expected_out} to a file it wrote with the expected output
#   NAME.out     the expected standard output (required unless ${stdout_to},
#                ${expected_out} or NAME.out.in)
#   NAME.out.in  the same, with @PROJECT_VERSION@ standing for the version
#   NAME.err     the expected standard error (default: nothing)
#   NAME.status  the expected exit status (default: 0)
#   NAME.SYSTEM.err  the expected standard error on SYSTEM, where the C library
#                tells another reason: Windows opens no directory as a file

cmake_policy(VERSION 3.25)

foreach(var PROFILES CASES NAME WORK PROJECT_VERSION)
    if(NOT DEFINED ${var})
        message(FATAL_ERROR "run_case.cmake needs -D${var}=...")
    endif()
endforeach()

set(case ${CASES}/${NAME})
set(dir ${WORK}/${NAME})
file(REMOVE_RECURSE ${dir})
file(MAKE_DIRECTORY ${dir})

if(EXISTS ${case}.xml)
    file(COPY_FILE ${case}.xml ${dir}/nimbo.xml)
endif()

set(args nimbo.xml)
if(EXISTS ${case}.args)
    file(READ ${case}.args text)
    string(REGEX REPLACE "\n$" "" text "${text}")
    string(REPLACE "\n" ";" args "${text}")
endif()

set(stdout_to "")
set(stdin_from "")
set(expected_out "")
if(EXISTS ${case}.cmake)
    include(${case}.cmake)
endif()

set(actual_out ${dir}/stdout)
if(stdout_to)
    set(actual_out ${stdout_to})
endif()
set(input "")
if(stdin_from)
    set(input INPUT_FILE ${stdin_from})
endif()
execute_process(COMMAND ${EMULATOR} ${PROFILES} ${args}
    WORKING_DIRECTORY ${dir}
    ${input}
    OUTPUT_FILE ${actual_out}
    ERROR_FILE ${dir}/stderr
    RESULT_VARIABLE status)

set(failures "")

# Compared as hex, so every byte counts, NUL and line ends included.
function(expect_file what expected actual)
    file(READ ${actual} got HEX)
    set(want "")
    if(EXISTS ${expected})
        file(READ ${expected} want HEX)
        if(CRLF)
            string(REGEX REPLACE "(..)" "\\1;" bytes "${want}")
            list(TRANSFORM bytes REPLACE "^0a$" "0d0a")
            list(JOIN bytes "" want)
        endif()
    endif()
    if(NOT got STREQUAL want)
        file(READ ${actual} got_text)
        set(want_text "")
        if(EXISTS ${expected})
            file(READ ${expected} want_text)
        endif()
        set(failures "${failures}${what} differs.\n--- expected\n${want_text}\n--- actual\n${got_text}\n---\n"
            PARENT_SCOPE)
    endif()
endfunction()

if(NOT stdout_to)
    if(expected_out)
        # the case's script wrote it
    elseif(EXISTS ${case}.out.in)
        set(expected_out ${dir}/expected.out)
        configure_file(${case}.out.in ${expected_out} @ONLY)
    elseif(EXISTS ${case}.out)
        set(expected_out ${case}.out)
    else()
        message(FATAL_ERROR "case ${NAME} has no ${NAME}.out")
    endif()
    expect_file("standard output" ${expected_out} ${actual_out})
endif()
set(expected_err ${case}.err)
if(SYSTEM AND EXISTS ${case}.${SYSTEM}.err)
    set(expected_err ${case}.${SYSTEM}.err)
endif()
expect_file("standard error" ${expected_err} ${dir}/stderr)

set(want_status 0)
if(EXISTS ${case}.status)
    file(STRINGS ${case}.status want_status LIMIT_COUNT 1)
endif()
if(NOT status STREQUAL want_status)
    set(failures "${failures}exit status: expected ${want_status}, got ${status}\n")
endif()

if(failures)
    message(FATAL_ERROR "case ${NAME} failed:\n${failures}")
endif()
