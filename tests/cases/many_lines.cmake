# Some 130 KB of output, more than the program collects before a write: every
# line arrives once, whole and in order, across the writes.
set(users "")
set(lines "")
foreach(i RANGE 1 3000)
    math(EXPR age "${i} % 97")
    string(APPEND users "  <user name=\"user number ${i}\"><param name=\"Age\" value=\"${age}\"/>"
        "<param name=\"Country\" value=\"C${i}\"/></user>\n")
    string(APPEND lines "name=user number ${i}  age=${age}  country=C${i}\n")
endforeach()
file(WRITE ${dir}/nimbo.xml "<users>\n${users}</users>\n")
file(WRITE ${dir}/expected.out "${lines}")
set(expected_out ${dir}/expected.out)
