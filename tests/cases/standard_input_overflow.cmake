# Messages name standard input "-", as the argument did.
string(REPEAT "b" 8200 too_long)
file(WRITE ${dir}/input.xml "<users>\n  <user name=\"Before\"/>\n  <user name=\"${too_long}\"/>\n</users>\n")
set(stdin_from ${dir}/input.xml)
