#include "platform/system/ScratchArray.h"

#include <sys/mman.h>

#include <new>

namespace platform {

void* MapScratch(std::size_t bytes) {
    void* data = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE,
                        MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
    if (data == MAP_FAILED) throw std::bad_alloc();
    return data;
}

void UnmapScratch(void* data, std::size_t bytes) noexcept {
    ::munmap(data, bytes);
}

} // namespace platform
