// xmlmin for C++17: one record owned by a Reader, items handed to any callable
// as an Item, and exceptions from it carried out of the C reader.
//
//     xmlmin::Reader reader;                       // 8192-byte buffer, 64 streams deep
//     reader.stream(file, [&](const xmlmin::Item &item) {
//         if (item.is("user") & XML_START)
//         names.push_back(item.decodedAttribute("name").value_or(""));
//     });
//
// Header-only over the C interface of xmlmin.h; link the xmlmin library.
// Under this face nothing ends the process: a tag that does not fit the
// buffer throws xmlmin::overflow_error out of stream().
//
// AttributeSpan needs nothing but the C++17 language, so code built without
// exceptions may include this header for it; Item and Reader need exceptions.
#ifndef XMLMIN_HPP
#define XMLMIN_HPP

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "xmlmin.h"

namespace xmlmin {

// The two halves of an attribute span (see XML_attribute): the index in buf
// of the value's first character and the number of characters between its
// quotes. Absent attributes give span 0, which reads as start 0, length 0.
struct AttributeSpan {
    int32_t start = 0;
    int32_t length = 0;

    constexpr AttributeSpan() noexcept = default;
    constexpr explicit AttributeSpan(int32_t span) noexcept
        : start(static_cast<int16_t>(static_cast<uint32_t>(span) >> 16)),
          length(static_cast<int32_t>(static_cast<uint32_t>(span) & 0xFFFFu)) {}
    // The span as the text span functions take it: start up to end.
    constexpr int32_t end() const noexcept { return start + length; }
};

} // namespace xmlmin

#if defined(__cpp_exceptions) || defined(__EXCEPTIONS) || defined(_CPPUNWIND)

#include <exception>
#include <memory>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

namespace xmlmin {

// A tag longer than the Reader's buffer holds (bufSize - 1 characters). The
// document ends at that tag; the Reader is whole and reads the next one.
class overflow_error : public std::length_error {
  public:
    using std::length_error::length_error;
};

// The current item, as the callable sees it. Every view points into the
// record and is valid only while the callable runs.
class Item {
  public:
    explicit Item(XMLmin *record) noexcept : record_(record) {}

    // XML_START, XML_END, XML_EMPTY or XML_TEXT, the last with the XML_CDATA
    // bit for a CDATA section's text (standard reading); test bits 0 (opens)
    // and 1 (closes) when both kinds of tag matter.
    int32_t kind() const noexcept { return record_->kind; }
    // True for a text from a CDATA section, whose content holds no references.
    bool cdata() const noexcept { return (record_->kind & XML_CDATA) != 0; }
    // Name of the most recent tag, at most 63 characters; during a text it
    // names the tag before the text.
    std::string_view name() const noexcept { return record_->tag; }
    // The item's text: a tag's text between its angle brackets, or the text
    // itself, with references left as they stand.
    std::string_view text() const noexcept { return record_->buf; }
    // kind() when the name matches pattern ("?" matches any one character),
    // else 0.
    int32_t is(const char *pattern) const noexcept { return XML_isTag(record_, pattern); }

    // The attribute's value as it stands between its quotes, or no value when
    // the tag has no such attribute.
    std::optional<std::string_view> attribute(const char *name) const noexcept {
        const int32_t span = XML_attribute(record_, name);
        if (span == 0) return std::nullopt;
        const AttributeSpan at(span);
        return std::string_view(record_->buf + at.start, static_cast<std::size_t>(at.length));
    }
    // The value as a number of type T, dflt unchanged when the attribute is
    // absent: integral types read it as XML_getInt does (wrapping modulo
    // 2^32), floating ones as XML_getDouble does, then converted to T.
    template <class T,
              std::enable_if_t<std::is_arithmetic_v<T> && !std::is_same_v<T, bool>, int> = 0>
    T attribute(const char *name, T dflt) const noexcept {
        const int32_t span = XML_attribute(record_, name);
        if (span == 0) return dflt;
        if constexpr (std::is_integral_v<T>) {
            const AttributeSpan at(span);
            return static_cast<T>(Numbers_atol(record_->buf, static_cast<int16_t>(at.start),
                                               static_cast<int16_t>(at.end())));
        } else {
            return static_cast<T>(XML_getDouble(record_, name, 0.0));
        }
    }

    // No bool: XML_getInt reads "true" as 0, so a flag read that way would
    // be false whatever it says. Compare attribute(name) with the words the
    // document uses instead.
    bool attribute(const char *name, bool dflt) const = delete;

    // The text with its references decoded as XML_decode decodes them (a
    // CDATA text as it stands), into out, which has room for size bytes. The
    // result views out and is followed by a NUL there. out needs room for the
    // raw text and a NUL (text().size() + 1; bufSize bytes always do); with
    // less, nothing is written and there is no value. Allocates nothing.
    std::optional<std::string_view> decodedText(char *out, std::size_t size) const noexcept {
        return decode(text(), cdata(), out, size);
    }
    template <std::size_t N>
    std::optional<std::string_view> decodedText(char (&out)[N]) const noexcept {
        return decodedText(out, N);
    }
    // The same as a string of its own.
    std::string decodedText() const {
        std::string copy(text());
        if (!cdata()) copy.resize(static_cast<std::size_t>(XML_decode(copy.data())));
        return copy;
    }

    // The attribute's value decoded into out, as decodedText does; no value
    // when the attribute is absent or out lacks room for the raw value and a
    // NUL (attribute(name)->size() + 1; bufSize bytes always do).
    std::optional<std::string_view> decodedAttribute(const char *name, char *out,
                                                     std::size_t size) const noexcept {
        const std::optional<std::string_view> raw = attribute(name);
        if (!raw) return std::nullopt;
        return decode(*raw, false, out, size);
    }
    template <std::size_t N>
    std::optional<std::string_view> decodedAttribute(const char *name,
                                                     char (&out)[N]) const noexcept {
        return decodedAttribute(name, out, N);
    }
    // The same as a string of its own; no value when the attribute is absent.
    std::optional<std::string> decodedAttribute(const char *name) const {
        const std::optional<std::string_view> raw = attribute(name);
        if (!raw) return std::nullopt;
        std::string copy(*raw);
        copy.resize(static_cast<std::size_t>(XML_decode(copy.data())));
        return copy;
    }

    // The record, for the rest of the C interface (arrays, XML_getReal, ...).
    XMLmin *record() const noexcept { return record_; }

  private:
    static std::optional<std::string_view> decode(std::string_view raw, bool literal, char *out,
                                                  std::size_t size) noexcept {
        if (out == nullptr || size <= raw.size()) return std::nullopt;
        if (!raw.empty()) std::memcpy(out, raw.data(), raw.size());
        out[raw.size()] = '\0';
        const std::size_t length = literal ? raw.size() : static_cast<std::size_t>(XML_decode(out));
        return std::string_view(out, length);
    }

    XMLmin *record_;
};

namespace detail {

// One stream() in progress on this thread. The reader calls back with the
// record alone, and the record's fields all belong to the caller (user
// above all), so the callback finds its stream() in this list, innermost
// first, by record. The nodes live in the stream() frames.
struct Running {
    XMLmin *record;
    void *onItem;
    void (*call)(void *onItem, const Item &item);
    std::exception_ptr error;
    bool overflowed;
    Running *outer;
};

inline thread_local Running *innermost = nullptr;

inline Running *runningOn(const XMLmin *record) noexcept {
    Running *running = innermost;
    while (running != nullptr && running->record != record) running = running->outer;
    return running;
}

template <class Function> void callItem(void *onItem, const Item &item) {
    (*static_cast<Function *>(onItem))(item);
}

// The record's callback while stream() runs. Nothing may unwind through the
// reader's C frames: an exception waits in the list until the reader has
// returned.
inline int32_t deliverItem(XMLmin *record) {
    Running *running = runningOn(record);
    if (running == nullptr) return 0;
    try {
        running->call(running->onItem, Item(record));
    } catch (...) {
        running->error = std::current_exception();
        XML_stop(record);
    }
    return 0;
}

// The record's overflow function while stream() runs: the reader has ended
// the document, and stream() throws once it has returned.
inline int32_t noteOverflow(XMLmin *record) {
    if (Running *running = runningOn(record)) running->overflowed = true;
    return 0;
}

} // namespace detail

// Owns one record. Move-only; a moved-from Reader owns nothing and may only
// be destroyed or assigned to.
class Reader {
  public:
    // A text buffer of bufSize bytes (2 to 32768), so tags of up to
    // bufSize - 1 characters, and documents nested up to stackSize deep (1 or
    // more). Throws std::invalid_argument for a capacity out of range and
    // std::bad_alloc when memory runs out.
    explicit Reader(int32_t bufSize = 8192, int32_t stackSize = 64)
        : record_(create(bufSize, stackSize)) {}
    ~Reader() { nul_XMLmin(record_); }

    Reader(Reader &&other) noexcept : record_(std::exchange(other.record_, nullptr)) {}
    Reader &operator=(Reader &&other) noexcept {
        if (this != &other) {
            nul_XMLmin(record_);
            record_ = std::exchange(other.record_, nullptr);
        }
        return *this;
    }
    Reader(const Reader &) = delete;
    Reader &operator=(const Reader &) = delete;

    XMLmin *record() const noexcept { return record_; }

    // The record's reading rules: XMLMIN_STANDARD for standard XML, 0 (the
    // default) for the reader's own. Read at every scan.
    uint32_t options() const noexcept { return record_->options; }
    void setOptions(uint32_t options) noexcept { record_->options = options; }

    // How the last document read through the Reader ended (XML_END_INPUT for
    // a whole one; see xmlmin.h), and the elements open in the document
    // being read.
    int32_t ending() const noexcept { return record_->ending; }
    int32_t level() const noexcept { return record_->level; }

    // Streams one document from file (borrowed: the caller closes it) and
    // calls onItem(const Item &) for every item, as XML_stream does. While it
    // runs the record's callback, overflow and stop are the Reader's, and
    // they are put back afterwards; every other field stays the caller's.
    // onItem may stream a further document through the same Reader; a stop
    // or an exception there ends only that one. An exception from onItem
    // stops the stream and leaves stream() once file and depth are restored
    // and the stream is unlocked; a tag that does not fit throws
    // overflow_error the same way. Either way the Reader stays usable.
    template <class F> void stream(FILE *file, F &&onItem) {
        run(onItem, [file](XMLmin *record) {
            XML_stream(record, file);
            return std::size_t{0};
        });
    }

    // The same for the document held in data, which needs no terminator;
    // returns the number of bytes consumed, where the document ended.
    template <class F> std::size_t stream(std::string_view data, F &&onItem) {
        return run(onItem, [data](XMLmin *record) {
            return XML_streamBuffer(record, data.data(), data.size());
        });
    }

    // Ends the stream after the current item; for use inside onItem.
    void stop() noexcept { XML_stop(record_); }

  private:
    static XMLmin *create(int32_t bufSize, int32_t stackSize) {
        if (bufSize < 2 || bufSize > 32768)
            throw std::invalid_argument("xmlmin::Reader: bufSize must be 2 to 32768");
        if (stackSize < 1)
            throw std::invalid_argument("xmlmin::Reader: stackSize must be 1 or more");
        XMLmin *record = new_XMLmin(bufSize, stackSize);
        if (record == nullptr) throw std::bad_alloc();
        return record;
    }

    // Puts the fields that stream() borrows back, and takes its node off the
    // list, on every way out.
    class Borrowed {
      public:
        Borrowed(XMLmin *record, detail::Running &running) noexcept
            : record_(record), callback_(record->callback), overflow_(record->overflow),
              stop_(record->stop) {
            running.outer = detail::innermost;
            detail::innermost = &running;
            record->callback = detail::deliverItem;
            record->overflow = detail::noteOverflow;
        }
        ~Borrowed() {
            detail::innermost = detail::innermost->outer;
            record_->callback = callback_;
            record_->overflow = overflow_;
            record_->stop = stop_;
        }
        Borrowed(const Borrowed &) = delete;
        Borrowed &operator=(const Borrowed &) = delete;

      private:
        XMLmin *record_;
        XML_Callback callback_;
        XML_Callback overflow_;
        int32_t stop_;
    };

    template <class F, class Read> std::size_t run(F &onItem, Read read) {
        using Function = std::remove_reference_t<F>;
        detail::Running running{
            record_,
            const_cast<void *>(static_cast<const void *>(std::addressof(onItem))),
            detail::callItem<Function>,
            nullptr,
            false,
            nullptr};
        std::size_t consumed;
        {
            const Borrowed borrowed(record_, running);
            consumed = read(record_);
        }
        if (running.error) std::rethrow_exception(running.error);
        if (running.overflowed)
            throw overflow_error("xmlmin: a tag does not fit the text buffer of " +
                                 std::to_string(record_->bufSize) + " bytes");
        return consumed;
    }

    XMLmin *record_;
};

} // namespace xmlmin

#endif // exceptions

#endif
