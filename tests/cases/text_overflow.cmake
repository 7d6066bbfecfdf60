# The program's buffer holds 8192 bytes: a tag of 8191 characters is still
# read, one of 8192 ends the run. The user tags are 13 characters besides the
# name's value.
string(REPEAT "a" 8178 fits)
string(REPEAT "b" 8179 too_long)
file(WRITE ${dir}/nimbo.xml "<users>\n  <user name=\"Before\"/>\n  <user name=\"${fits}\"/>\n"
    "  <user name=\"${too_long}\"/>\n  <user name=\"After\"/>\n</users>\n")
