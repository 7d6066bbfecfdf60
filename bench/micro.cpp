// Micro-benchmarks of the reader's hot routines, through the public header
// only: the tag scanner and the text scanner (each streaming a buffer from
// fmemopen through XML_stream), the attribute locator, the real-number
// reader and the integer conversion.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "xmlmin.h"

namespace {

constexpr int32_t kTextCapacity = 8192; // as the profiles program uses
constexpr int32_t kStackCapacity = 16;
constexpr size_t kDocumentSize = 1u << 18;

int32_t countItem(XMLmin *record) {
    benchmark::DoNotOptimize(record->kind);
    return 0;
}

// Repeats `unit` inside a root element until the document holds about
// kDocumentSize bytes.
std::string document(const std::string &unit) {
    std::string text = "<root>";
    while (text.size() < kDocumentSize) text += unit;
    text += "</root>";
    return text;
}

class Record {
  public:
    Record() : record_(new_XMLmin(kTextCapacity, kStackCapacity)) { record_->callback = countItem; }
    ~Record() { nul_XMLmin(record_); }
    Record(const Record &) = delete;
    Record &operator=(const Record &) = delete;
    XMLmin *get() { return record_; }

  private:
    XMLmin *record_;
};

void streamDocument(benchmark::State &state, const std::string &text) {
    Record record;
    std::string copy = text; // fmemopen wants a writable buffer
    for (auto _ : state) {
        FILE *input = fmemopen(copy.data(), copy.size(), "r");
        XML_stream(record.get(), input);
        std::fclose(input);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(text.size()));
}

// Tags back to back, so the text scanner has nothing to do between them.
void TagScan(benchmark::State &state, const char *unit) { streamDocument(state, document(unit)); }
BENCHMARK_CAPTURE(TagScan, small_tags, "<param name=\"Age\" value=\"31\"/>");
BENCHMARK_CAPTURE(TagScan, start_end, "<user name=\"Aroha Ngata\" id=\"u0000001\"></user>");
BENCHMARK_CAPTURE(TagScan, heavy_tag,
                  "<user id=\"7\" uid=\"u7\" created=\"2019-04-02\" status=\"active\" "
                  "nickname=\"aroha\" username=\"angata\" surname=\"Ngata\" city=\"Wellington\" "
                  "region=\"Wellington\" tier=\"gold\" score=\"8812\" team=\"harbour towns\" "
                  "display_name=\"Aroha N.\" lang=\"mi\" tz=\"Pacific/Auckland\" "
                  "name=\"Aroha Ngata\" rank=\"3\"/>");
BENCHMARK_CAPTURE(TagScan, comments, "<!-- a comment between the elements of a list -->");

// Long texts between short tags.
void TextScan(benchmark::State &state, int lineLength) {
    std::string line(static_cast<size_t>(lineLength), 'x');
    for (size_t i = 7; i < line.size(); i += 8) line[i] = ' ';
    std::string unit = "<t>";
    for (int i = 0; i < 40; ++i) unit += line + "\n";
    unit += "</t>\n  ";
    streamDocument(state, document(unit));
}
BENCHMARK_CAPTURE(TextScan, short_lines, 20);
BENCHMARK_CAPTURE(TextScan, long_lines, 400);

void indentation(benchmark::State &state) { streamDocument(state, document("<a/>\n        ")); }
BENCHMARK(indentation)->Name("TextScan/indentation_only");

// The locator reads only buf, so the tag text is written there directly.
const char kUserTag[] =
    "user id=\"7\" uid=\"u7\" created=\"2019-04-02\" status=\"active\" nickname=\"aroha\" "
    "username=\"angata\" surname=\"Ngata\" city=\"Wellington\" region=\"Wellington\" "
    "tier=\"gold\" score=\"8812\" team=\"harbour towns\" display_name=\"Aroha N.\" "
    "namespace=\"people\" names=\"3\" Name=\"X\" lang=\"mi\" tz=\"Pacific/Auckland\" "
    "name=\"Aroha Ngata\" rank=\"3\" value=\"1\"/";

// Bytes count up to the value's closing quote, or the whole tag when the
// attribute is absent: what one search has to look at.
void AttributeLookup(benchmark::State &state, const char *tag, const char *attribute) {
    Record record;
    std::strcpy(record.get()->buf, tag);
    int32_t span = 0;
    for (auto _ : state) {
        span = XML_attribute(record.get(), attribute);
        benchmark::DoNotOptimize(span);
    }
    auto bits = static_cast<uint32_t>(span);
    int64_t scanned = span == 0 ? static_cast<int64_t>(std::strlen(tag))
                                : static_cast<int16_t>(bits >> 16) + (bits & 0xFFFFu) + 1;
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * scanned);
}
BENCHMARK_CAPTURE(AttributeLookup, first, kUserTag, "id");
BENCHMARK_CAPTURE(AttributeLookup, name_late_among_lookalikes, kUserTag, "name");
BENCHMARK_CAPTURE(AttributeLookup, last, kUserTag, "value");
BENCHMARK_CAPTURE(AttributeLookup, absent, kUserTag, "country");
BENCHMARK_CAPTURE(AttributeLookup, small_param, "param name=\"Age\" value=\"31\"/", "value");

void GetReal(benchmark::State &state, const char *text) {
    auto count = static_cast<int32_t>(std::strlen(text));
    for (auto _ : state) {
        benchmark::DoNotOptimize(text);
        benchmark::DoNotOptimize(XML_getReal(text, count));
    }
}
BENCHMARK_CAPTURE(GetReal, integer, "31");
BENCHMARK_CAPTURE(GetReal, fraction, "47.5");
BENCHMARK_CAPTURE(GetReal, long_fraction, "3.14159265358979323846");
BENCHMARK_CAPTURE(GetReal, exponent, "-1.25e3");
BENCHMARK_CAPTURE(GetReal, large_exponent, "6.02214076e23");

void Atol(benchmark::State &state, const char *text) {
    auto end = static_cast<int16_t>(std::strlen(text));
    for (auto _ : state) {
        benchmark::DoNotOptimize(text);
        benchmark::DoNotOptimize(Numbers_atol(text, 0, end));
    }
}
BENCHMARK_CAPTURE(Atol, short, "42");
BENCHMARK_CAPTURE(Atol, long, "2147483647");
BENCHMARK_CAPTURE(Atol, negative_with_spaces, "   -123456");
BENCHMARK_CAPTURE(Atol, hexadecimal, "0x7fffABCD");

} // namespace

BENCHMARK_MAIN();
