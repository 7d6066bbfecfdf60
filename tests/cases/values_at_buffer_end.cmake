# Tags that fill the program's buffer to its last character, with the name
# and the country as their last values: what is stored of them ends where the
# buffer does.
string(REPEAT "x" 8170 user_pad)
string(REPEAT "x" 8154 param_pad)
set(user "user x=\"${user_pad}\" name=\"Zed\"/")
set(param "param x=\"${param_pad}\" name=\"Country\" value=\"NZ\"/")
string(LENGTH "${user}" user_length)
string(LENGTH "${param}" param_length)
if(NOT user_length EQUAL 8191 OR NOT param_length EQUAL 8191)
    message(FATAL_ERROR "the tags must hold 8191 characters: ${user_length}, ${param_length}")
endif()
file(WRITE ${dir}/nimbo.xml "<users>\n<${param}>\n<${user}>\n</users>\n")
file(WRITE ${dir}/expected.out "name=Zed  age=0  country=NZ\n")
set(expected_out ${dir}/expected.out)
