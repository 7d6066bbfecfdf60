# Texts and blank runs longer than the program's 8192-byte buffer sit between
# the users; neither may swallow the tag that follows.
string(REPEAT "Lorem ipsum dolor sit amet. " 1000 words)
string(REPEAT " \n\t" 5000 blanks)
file(WRITE ${dir}/nimbo.xml "<users>\n  <user name=\"Wordy\">${words}</user>${blanks}"
    "<user name=\"Spacy\">${blanks}<param name=\"Age\" value=\"5\"/>${blanks}</user>\n</users>\n")
