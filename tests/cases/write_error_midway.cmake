# Some 70 KB of lines into a full device: a printf fails long before the end,
# when the stream's buffer first needs emptying.
string(REPEAT "  <user name=\"u\"><param name=\"Age\" value=\"1\"/></user>\n" 3000 users)
file(WRITE ${dir}/nimbo.xml "<users>\n${users}</users>\n")
set(stdout_to /dev/full)
