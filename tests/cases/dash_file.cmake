# Only "-" itself means standard input; "./-" names the file.
file(RENAME ${dir}/nimbo.xml ${dir}/-)
