// The scanners and drivers against a plain model that reads one byte at a
// time and applies the rules in their stated order. Generated documents mix
// the bytes that the rules look at with runs long enough to cross every
// block and buffer boundary, so any shortcut the reader takes over plain runs
// must give exactly the model's items and leave the stream where the model
// stops reading.
#include <cstdio>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "model.h"
#include "test_support.h"

namespace {

using xmltest::Driver;
using xmltest::Item;

// The items the byte-at-a-time model delivers for the document under the
// chosen rules, and how far it reads; false when a tag would not fit the
// buffer, where the model stops right after the character that did not fit.
// Every generated document begins with "<", so XML_get's caller reads
// exactly that byte and the model's items are the same for both drivers.
bool modelRun(const std::string &document, int32_t bufSize, bool standard, std::vector<Item> *items,
              size_t *consumed) {
    fuzz::ModelRules rules;
    rules.standard = standard;
    const auto *bytes = reinterpret_cast<const uint8_t *>(document.data());
    const fuzz::ModelResult result = fuzz::modelRead(bytes, document.size(), bufSize, rules);
    *items = xmltest::itemsOf(result.items);
    *consumed = result.consumed;
    return !result.overflow;
}

// Pieces that the rules care about, and plain runs of many lengths.
const char *const kPieces[] = {
    "<a>",
    "</a>",
    "<b x='>' y=\"'\"/>",
    "<c\r\n z = \"1\"\n\n>",
    "<?p v='?'?>",
    "<?p don't?>",
    "<?",
    "?>",
    "\xEF\xBB\xBF",
    "</>",
    "<>",
    "<!-- c -->",
    "<!-- - --->",
    "-->",
    "<!--",
    "<![CDATA[",
    "<![CDATA[]]>",
    "<![CDATA[ \r\n ]]>",
    "]]>",
    "]]]>",
    "<!DOCTYPE d [",
    "<!ENTITY e 'x>'>",
    "]>",
    "[",
    "]",
    "'",
    "\"",
    ">",
    "<",
    "/",
    "/>",
    "!",
    "-",
    "=",
    "?",
    " ",
    "  ",
    "\t",
    "\n",
    "\r\n",
    "\n\n\n",
    "\r",
    "\v",
    "&amp;",
    "\xE9",
    "\xFF",
    "text",
    "abcdefghijklmnopq",
    "0123456789012345678901234567890123",
    "                 ",
    " \n \n \n \n \n \n \n \n",
    "'\"'\"'\"'\"'\"'\"'\"'\"'\"",
};

std::string generate(std::mt19937 &random) {
    std::uniform_int_distribution<size_t> piece(0, std::size(kPieces) + 1);
    std::uniform_int_distribution<int> count(1, 40);
    std::string document = "<";
    for (int n = count(random); n > 0; --n) {
        const size_t at = piece(random);
        if (at == std::size(kPieces)) {
            document += '\0';
        } else if (at > std::size(kPieces)) {
            document += std::string(static_cast<size_t>(count(random)), 'n');
        } else {
            document += kPieces[at];
        }
    }
    return document;
}

// Counts the calls of the overflow function, which ends the tag scan and the
// driver instead of the process.
int overflows = 0;
int32_t countOverflow(XMLmin * /*record*/) {
    ++overflows;
    return 0;
}

class ScannerModel : public xmltest::RecorderTest {};

// Documents with a tag too long for the buffer run too, with an overflow
// function: the items before that tag and the stream position must still be
// the model's.
// Under both rule sets.
TEST_F(ScannerModel, GeneratedDocumentsMatchByteAtATimeModel) {
    std::mt19937 random(20240611);
    int fitting = 0;
    int overflowing = 0;
    for (int round = 0; round < 3000; ++round) {
        const std::string document = generate(random);
        const bool standard = round % 2 != 0;
        const uint32_t options = standard ? XMLMIN_STANDARD : 0;
        for (int32_t bufSize : {2, 3, 5, 17, 40, 32768}) {
            std::vector<Item> expected;
            size_t consumed = 0;
            const bool fits = modelRun(document, bufSize, standard, &expected, &consumed);
            ++(fits ? fitting : overflowing);
            for (Driver driver : {Driver::Stream, Driver::Steps}) {
                SCOPED_TRACE(testing::Message()
                             << xmltest::driverName(driver) << (standard ? " standard" : "")
                             << " bufSize " << bufSize << " document "
                             << testing::PrintToString(document));
                overflows = 0;
                FILE *memory = xmltest::openBytes(document);
                ASSERT_NE(memory, nullptr);
                ASSERT_EQ(xmltest::streamFile(memory, document.size(), bufSize, driver,
                                              countOverflow, options),
                          expected);
                ASSERT_EQ(ftell(memory), static_cast<long>(consumed));
                ASSERT_EQ(overflows, fits ? 0 : 1);
                fclose(memory);
                if (round % 8 != 0) continue;
                // A real file read through a small stdio buffer, so refills fall anywhere.
                const xmltest::Buffering small{"small", _IOFBF,
                                               static_cast<size_t>(1 + round % 23)};
                xmltest::ScratchFile file(document, small);
                ASSERT_NE(file.get(), nullptr);
                ASSERT_EQ(xmltest::streamFile(file.get(), document.size(), bufSize, driver,
                                              countOverflow, options),
                          expected);
                ASSERT_EQ(ftell(file.get()), static_cast<long>(consumed));
            }
        }
    }
    // Most generated documents fit the larger buffers, and the small ones
    // meet many a tag that does not fit.
    EXPECT_GT(fitting, 6000);
    EXPECT_GT(overflowing, 1000);
}

} // namespace
