// book_titles: the first books of a shop, through the C++ face.
//
//     book_titles FILE [COUNT]
//
// Prints room, number, price and title of the first COUNT books (all when
// COUNT is missing), titles with their references decoded, and stops reading
// after the last one it needs. A book without a number ends the run with a
// message and status 1: the exception leaves the reader cleanly.
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "xmlmin.hpp"

namespace {

struct Book {
    std::string room, isbn, title;
    double price = 0;
};

void print(const Book &book) {
    std::printf("%-6s %s %6.2f  %s\n", book.room.c_str(), book.isbn.c_str(), book.price,
                book.title.c_str());
}

} // namespace

int main(int argc, char **argv) {
    if (argc < 2) {
        std::fputs("usage: book_titles FILE [COUNT]\n", stderr);
        return 2;
    }
    const long wanted = argc > 2 ? std::strtol(argv[2], nullptr, 10) : -1;
    std::FILE *file = std::fopen(argv[1], "r");
    if (file == nullptr) {
        std::perror(argv[1]);
        return 1;
    }

    xmlmin::Reader reader;
    std::string room;
    Book book;
    long printed = 0;
    int status = 0;
    try {
        reader.stream(file, [&](const xmlmin::Item &item) {
            if (item.is("shelf") == XML_START) {
                // The views point into the reader's buffer: copy what must last.
                room = item.attribute("room").value_or("?");
            } else if (item.is("book") == XML_START) {
                const auto isbn = item.attribute("isbn");
                if (!isbn) throw std::runtime_error("a book without isbn");
                book = Book{room, std::string(*isbn), "", item.attribute("price", 0.0)};
            } else if (item.is("title") == XML_TEXT) {
                // Texts arrive as they stand; decoding a copy keeps buf intact.
                std::string title(item.text());
                title.resize(static_cast<std::size_t>(XML_decode(title.data())));
                book.title += title;
            } else if (item.is("book") == XML_END) {
                print(book);
                if (++printed == wanted) reader.stop();
            }
        });
    } catch (const std::exception &error) {
        std::fprintf(stderr, "book_titles: %s: %s\n", argv[1], error.what());
        status = 1;
    }
    // Whether the document ended, stopped or threw, the stream is the
    // caller's again and closed once, here.
    std::fclose(file);
    return status;
}
