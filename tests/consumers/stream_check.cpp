// What every consumer project builds in C++: stream_check.c through the C++
// face, xmlmin.hpp. Same document, same line, same exit status.
#include <cstdio>
#include <string>

#include "xmlmin.hpp"

// Streams the file named by the only argument through a Reader, whose lambda adds up the item
// start tags in captured locals, then checks the totals against fixed values.
int main(int argc, char **argv) {
    if (argc != 2) {
        std::fputs("usage: consumer_cpp FILE\n", stderr);
        return 2;
    }
    std::FILE *file = std::fopen(argv[1], "r");
    if (file == nullptr) {
        std::perror(argv[1]);
        return 1;
    }
    int items = 0, ids = 0, sizes = 0;
    double prices = 0;
    std::string text;
    xmlmin::Reader reader(1024, 8);
    reader.stream(file, [&](const xmlmin::Item &item) {
        const int32_t kind = item.is("item");
        // An empty element arrives as one call with start and end bits together, so the start is
        // tested by mask.
        if ((kind & XML_START) != 0) {
            ++items;
            ids += item.attribute("id", 0);
            prices += item.attribute("price", 0.0);
            sizes += XML_getArrayLength(item.record(), "sizes");
        } else if (kind == XML_TEXT) {
            text = item.text();
        }
    });
    std::fclose(file);

    std::printf("items=%d ids=%d prices=%g sizes=%d text=%s\n", items, ids, prices, sizes,
                text.c_str());
    // The ids are 7 + 16 = 23; 2.5 - 10 = -7.5 is exact in binary, so == holds.
    const bool ok =
        items == 2 && ids == 23 && prices == -7.5 && sizes == 3 && text == "First &amp; best";
    return ok ? 0 : 1;
}
