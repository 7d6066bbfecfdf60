// xmlmin for C++17: one record owned by a Reader, items handed to any callable
// as an Item, and exceptions from it carried out of the C reader.
//
//     xmlmin::Reader reader;                       // throws std::bad_alloc
//     reader.stream(file, [&](const xmlmin::Item &item) {
//         if (item.is("user") & XML_START) names.emplace_back(item.attribute("name").value_or(""));
//     });
//
// Header-only over the C interface of xmlmin.h; link the xmlmin library.
#ifndef XMLMIN_HPP
#define XMLMIN_HPP

#include <cstdint>
#include <cstdio>
#include <exception>
#include <memory>
#include <new>
#include <optional>
#include <string_view>
#include <type_traits>
#include <utility>

#include "xmlmin.h"

namespace xmlmin {

// The current item, as the callable sees it. Every view points into the
// record and is valid only while the callable runs.
class Item {
  public:
    explicit Item(XMLmin *record) noexcept : record_(record) {}

    // XML_START, XML_END, XML_EMPTY or XML_TEXT; test bits 0 (opens) and 1
    // (closes) when both kinds of tag matter.
    int32_t kind() const noexcept { return record_->kind; }
    // Name of the most recent tag, at most 63 characters; during a text it
    // names the tag before the text.
    std::string_view name() const noexcept { return record_->tag; }
    // The item's text: a tag's text between its angle brackets, or the text
    // itself, with references left as they stand (see XML_decode).
    std::string_view text() const noexcept { return record_->buf; }
    // kind() when the name matches pattern ("?" matches any one character),
    // else 0.
    int32_t is(const char *pattern) const noexcept { return XML_isTag(record_, pattern); }

    // The attribute's value as it stands between its quotes, or no value when
    // the tag has no such attribute.
    std::optional<std::string_view> attribute(const char *name) const noexcept {
        const int32_t span = XML_attribute(record_, name);
        if (span == 0) return std::nullopt;
        const auto bits = static_cast<uint32_t>(span);
        const auto start = static_cast<int16_t>(bits >> 16);
        const auto length = static_cast<std::size_t>(bits & 0xFFFFu);
        return std::string_view(record_->buf + start, length);
    }
    // The value as an integer or a real; dflt only when the attribute is absent.
    int32_t attribute(const char *name, int32_t dflt) const noexcept {
        return XML_getInt(record_, name, dflt);
    }
    double attribute(const char *name, double dflt) const noexcept {
        return XML_getDouble(record_, name, dflt);
    }

    // The record, for the rest of the C interface (arrays, XML_getReal, ...).
    XMLmin *record() const noexcept { return record_; }

  private:
    XMLmin *record_;
};

// Owns one record. Move-only; a moved-from Reader owns nothing and may only
// be destroyed or assigned to.
class Reader {
  public:
    explicit Reader(int32_t bufSize = 8192, int32_t stackSize = 64)
        : record_(new_XMLmin(bufSize, stackSize)) {
        if (record_ == nullptr) throw std::bad_alloc();
    }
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

    // Streams one document from file (borrowed: the caller closes it) and
    // calls onItem(const Item &) for every item, as XML_stream does. The
    // record's callback and user pointer are the Reader's meanwhile and are
    // put back afterwards, so onItem may stream a further document through
    // the same Reader. An exception from onItem stops the stream; it leaves
    // stream() once file and depth are restored and the stream is unlocked,
    // and the Reader stays usable.
    template <class F> void stream(FILE *file, F &&onItem) {
        using Function = std::remove_reference_t<F>;
        struct Context {
            Function *onItem;
            std::exception_ptr error;
        };
        Context context{std::addressof(onItem), nullptr};
        const XML_Callback savedCallback = record_->callback;
        void *const savedUser = record_->user;
        record_->user = &context;
        record_->callback = [](XMLmin *record) -> int32_t {
            auto *running = static_cast<Context *>(record->user);
            // Nothing may unwind through the reader's C frames: the exception
            // waits here until XML_stream has returned.
            try {
                const Item item(record);
                (*running->onItem)(item);
            } catch (...) {
                running->error = std::current_exception();
                XML_stop(record);
            }
            return 0;
        };
        XML_stream(record_, file);
        record_->callback = savedCallback;
        record_->user = savedUser;
        if (context.error) std::rethrow_exception(context.error);
    }

    // Ends the stream after the current item; for use inside onItem.
    void stop() noexcept { XML_stop(record_); }

  private:
    XMLmin *record_;
};

} // namespace xmlmin

#endif
