#include "platform/system/ScratchArray.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <new>

namespace platform {

namespace {

// The size of a transparent huge page on x86-64 and arm64: a table at least
// this large is laid out on such pages, one fault (if any) each instead of
// one per 4 KiB page.
constexpr std::size_t kHugePage = std::size_t{2} << 20;

std::size_t RoundUp(std::size_t bytes, std::size_t unit) {
    return (bytes + unit - 1) / unit * unit;
}

// The length actually mapped for `bytes`: whole huge pages for a large
// table, whole pages for a small one.
std::size_t MappedLength(std::size_t bytes) {
    return bytes >= kHugePage ? RoundUp(bytes, kHugePage)
                              : RoundUp(bytes, static_cast<std::size_t>(::sysconf(_SC_PAGESIZE)));
}

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23 // Linux 5.14; older kernels refuse it, and pages fault in as used
#endif

} // namespace

void* MapScratch(std::size_t bytes) {
    const std::size_t length = MappedLength(bytes);
    const bool huge = length >= kHugePage;
    // A huge page must start on its own boundary: map one more, then trim.
    const std::size_t extra = huge ? kHugePage : 0;
    void* mapped =
        ::mmap(nullptr, length + extra, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) throw std::bad_alloc();
    auto* base = static_cast<char*>(mapped);
    auto* data = base;
    if (huge) {
        const auto address = reinterpret_cast<std::uintptr_t>(base);
        data = base + (RoundUp(address, kHugePage) - address);
        if (data > base) ::munmap(base, static_cast<std::size_t>(data - base));
        const std::size_t tail = extra - static_cast<std::size_t>(data - base);
        if (tail > 0) ::munmap(data + length, tail);
        // A hint: where the system keeps huge pages for those who ask only,
        // this asks. Where it has none, ordinary pages serve.
        ::madvise(data, length, MADV_HUGEPAGE);
    }
    // Every page made present now, in one call, rather than faulted in one by
    // one on first touch; where the kernel cannot, first touch does it.
    ::madvise(data, length, MADV_POPULATE_WRITE);
    return data;
}

void UnmapScratch(void* data, std::size_t bytes) noexcept {
    ::munmap(data, MappedLength(bytes));
}

} // namespace platform
