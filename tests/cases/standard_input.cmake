# "-" reads standard input, even where a file of that name exists.
file(RENAME ${dir}/nimbo.xml ${dir}/input.xml)
file(WRITE ${dir}/- "<users><user name=\"From the file named -\"/></users>\n")
set(stdin_from ${dir}/input.xml)
