# Fails unless the objects refer to SYMBOL.
#   cmake -DNM=<nm> -DOBJECTS=<object;...> -DSYMBOL=<name> -P expect_symbol.cmake
execute_process(COMMAND ${NM} ${OBJECTS} RESULT_VARIABLE status OUTPUT_VARIABLE out
                ERROR_VARIABLE err)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "${NM} failed (${status}): ${err}")
endif()
if(NOT out MATCHES "[ \t]${SYMBOL}\n")
    message(FATAL_ERROR "no reference to ${SYMBOL} in ${OBJECTS}:\n${out}")
endif()
