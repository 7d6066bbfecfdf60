# --strict adds no line of its own to the one of a tag that does not fit.
string(REPEAT "a" 8178 fits)
string(REPEAT "b" 8179 too_long)
file(WRITE ${dir}/nimbo.xml "<users>\n  <user name=\"Before\"/>\n  <user name=\"${fits}\"/>\n"
    "  <user name=\"${too_long}\"/>\n  <user name=\"After\"/>\n</users>\n")
set(args --strict nimbo.xml)
