# A wildcard argument opens the file it matches. A POSIX shell expands it
# before the program starts, so there the name arrives as the file's own and
# is taken as it stands, wildcard characters and all; no Windows shell
# expands it, so a Windows program's start-up does. The sample stays beside
# as nimbo.xml, which the pattern does not match.
if(SYSTEM STREQUAL "Windows")
    file(COPY_FILE ${dir}/nimbo.xml ${dir}/users-matched.xml)
else()
    file(COPY_FILE ${dir}/nimbo.xml "${dir}/users*.xml")
endif()
file(WRITE ${dir}/nimbo.xml "<users><user name=\"the sample\"/></users>\n")
set(args "users*.xml")
