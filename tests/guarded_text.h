// Text placed right before an inaccessible page, so a routine that reads one
// byte past the characters it was given faults at once instead of passing.
#ifndef XMLMIN_TESTS_GUARDED_TEXT_H
#define XMLMIN_TESTS_GUARDED_TEXT_H

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstring>
#include <string_view>

class GuardedText {
  public:
    GuardedText() : page_(static_cast<std::size_t>(sysconf(_SC_PAGESIZE))) {
        void *block =
            mmap(nullptr, 2 * page_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (block == MAP_FAILED) return;
        base_ = static_cast<char *>(block);
        if (mprotect(base_ + page_, page_, PROT_NONE) != 0) {
            munmap(base_, 2 * page_);
            base_ = nullptr;
        }
    }
    ~GuardedText() {
        if (base_ != nullptr) munmap(base_, 2 * page_);
    }
    GuardedText(const GuardedText &) = delete;
    GuardedText &operator=(const GuardedText &) = delete;

    bool ready() const { return base_ != nullptr; }

    // Copies text so that its last byte is the last readable one; returns its
    // first byte. An empty text yields the first byte of the guard page.
    const char *place(std::string_view text) {
        char *at = base_ + page_ - text.size();
        std::memcpy(at, text.data(), text.size());
        return at;
    }

  private:
    std::size_t page_;
    char *base_ = nullptr;
};

#endif
