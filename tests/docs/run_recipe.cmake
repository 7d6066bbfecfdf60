# Runs one shell recipe of the documentation as written, in a scratch copy of
# the source tree, and checks what it made.
#
#   cmake -DRECIPE=<file> -DSOURCE_DIR=<xmlmin source> -DWORK=<scratch dir> -P run_recipe.cmake
#
# The copy holds what a release archive holds, and your_program.c, a C program
# that uses every part of the reader (tests/c_smoke.c). The one change to the
# recipe: the install prefix /opt/xmlmin becomes WORK/prefix. Afterwards:
#   - a your_program the recipe built must run and exit with status 0;
#   - a build/release it configured must hold no test, and must not even
#     have looked for GoogleTest, and the prefix must hold the library.
foreach(var RECIPE SOURCE_DIR WORK)
    if(NOT DEFINED ${var})
        message(FATAL_ERROR "run_recipe.cmake needs -D${var}=...")
    endif()
endforeach()

set(tree ${WORK}/tree)
set(prefix ${WORK}/prefix)
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${tree})
foreach(entry CMakeLists.txt LICENSE cmake reader app docs nimbo.xml)
    file(COPY ${SOURCE_DIR}/${entry} DESTINATION ${tree})
endforeach()
file(COPY_FILE ${SOURCE_DIR}/tests/c_smoke.c ${tree}/your_program.c)

file(READ ${RECIPE} recipe)
string(REPLACE "/opt/xmlmin" "${prefix}" recipe "${recipe}")
file(WRITE ${WORK}/recipe.sh "${recipe}")
execute_process(COMMAND sh -e -x ${WORK}/recipe.sh WORKING_DIRECTORY ${tree}
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "the recipe failed (${status}):\n${recipe}\n${out}\n${err}")
endif()

set(checked FALSE)
if(EXISTS ${tree}/your_program)
    execute_process(COMMAND ${tree}/your_program WORKING_DIRECTORY ${tree}
                    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "your_program: status ${status}\n${out}${err}")
    endif()
    set(checked TRUE)
endif()
if(EXISTS ${tree}/build/release/CMakeCache.txt)
    file(STRINGS ${tree}/build/release/CMakeCache.txt gtest REGEX "^GTest_DIR:")
    if(gtest OR EXISTS ${tree}/build/release/tests)
        message(FATAL_ERROR "the release build configured the tests: ${gtest}")
    endif()
    foreach(path include/xmlmin.h include/xmlmin.hpp lib/libxmlmin.a bin/profiles)
        if(NOT EXISTS ${prefix}/${path})
            message(FATAL_ERROR "not installed: ${path}")
        endif()
    endforeach()
    set(checked TRUE)
endif()
if(NOT checked)
    message(FATAL_ERROR "the recipe made neither your_program nor build/release:\n${recipe}")
endif()
