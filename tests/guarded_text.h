// Text placed right before an inaccessible page, so a routine that reads one
// byte past the characters it was given faults at once instead of passing.
#ifndef XMLMIN_TESTS_GUARDED_TEXT_H
#define XMLMIN_TESTS_GUARDED_TEXT_H

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/mman.h>
#include <unistd.h>
#endif

#include <cstddef>
#include <cstring>
#include <string_view>

class GuardedText {
  public:
    GuardedText() : page_(pageSize()) {
        base_ = static_cast<char *>(map(2 * page_));
        if (base_ != nullptr && !protect(base_ + page_, page_)) {
            unmap(base_, 2 * page_);
            base_ = nullptr;
        }
    }
    ~GuardedText() {
        if (base_ != nullptr) unmap(base_, 2 * page_);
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
#ifdef _WIN32
    static std::size_t pageSize() {
        SYSTEM_INFO info;
        GetSystemInfo(&info);
        return info.dwPageSize;
    }
    static void *map(std::size_t size) {
        return VirtualAlloc(nullptr, size, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    }
    static bool protect(char *at, std::size_t size) {
        DWORD before;
        return VirtualProtect(at, size, PAGE_NOACCESS, &before) != 0;
    }
    static void unmap(char *at, std::size_t) { VirtualFree(at, 0, MEM_RELEASE); }
#else
    static std::size_t pageSize() { return static_cast<std::size_t>(sysconf(_SC_PAGESIZE)); }
    static void *map(std::size_t size) {
        void *block =
            mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        return block == MAP_FAILED ? nullptr : block;
    }
    static bool protect(char *at, std::size_t size) { return mprotect(at, size, PROT_NONE) == 0; }
    static void unmap(char *at, std::size_t size) { munmap(at, size); }
#endif

    std::size_t page_;
    char *base_ = nullptr;
};

#endif
