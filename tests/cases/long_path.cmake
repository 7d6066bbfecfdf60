# A name of 321 characters that names a real file: a directory of 200
# characters holding a file of 120. Cut to 255 it would name nothing.
string(REPEAT "d" 200 sub)
string(REPEAT "f" 116 base)
file(MAKE_DIRECTORY ${dir}/${sub})
file(RENAME ${dir}/nimbo.xml ${dir}/${sub}/${base}.xml)
set(args ${sub}/${base}.xml)
