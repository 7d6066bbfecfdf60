// What a driver chooses for each scan: the rule set it reads by, the reader's
// own or standard XML, and how many chunks of a long text it takes. Shared by
// the reader's own sources only; never installed.
#ifndef XMLMIN_SCAN_RULES_H
#define XMLMIN_SCAN_RULES_H

#include "internal.h"

namespace xmlmin {

// A scan chooses its rule set once, when it starts (a callback may change the
// options between items), and hands it to the rooms it touches as a template
// parameter: each rule set's paths are compiled for it alone, and the
// reader's own rules pay nothing for the other's.
enum class Rules { Own, Standard };

inline Rules rulesOf(const XMLmin *record) {
    return (record->options & XMLMIN_STANDARD) != 0 ? Rules::Standard : Rules::Own;
}

// How many chunks a text scan takes: XML_getText's one, or, for the drivers,
// chunk after chunk while each fills buf, so that a long text arrives in
// chunks and the next tag is still read as a tag; the stream driver stops
// between chunks when a callback asked for it. A CDATA section, under
// standard reading, arrives in chunks alike; XML_getTag, which looks at no
// stop, delivers all of them.
enum class Chunks { One, All, UntilStop };

} // namespace xmlmin

#endif
