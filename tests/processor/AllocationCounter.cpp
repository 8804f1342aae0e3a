#include "AllocationCounter.h"

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <new>

// AddressSanitizer and ThreadSanitizer bring their own malloc and free, and memory
// from one heap must never be freed into the other: under them malloc and its
// relatives stay theirs and only operator new is counted.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define MURKWELL_SANITIZER_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define MURKWELL_SANITIZER_HEAP 1
#endif
#endif

#if defined(__GLIBC__) && ! defined(MURKWELL_SANITIZER_HEAP)
#define MURKWELL_COUNT_MALLOC 1
#include <malloc.h>
#else
#define MURKWELL_COUNT_MALLOC 0
#endif

namespace
{
// Per thread, so that nothing another thread allocates meanwhile is counted. Plain
// constant-initialised values in the program itself: reading them allocates nothing.
thread_local bool counting = false;
thread_local long counted = 0;

void noteAllocation() noexcept
{
    if (counting)
        ++counted;
}
} // namespace

bool allocations::countsMallocFamily() noexcept
{
    return MURKWELL_COUNT_MALLOC != 0;
}

void allocations::beginCounting() noexcept
{
    counted = 0;
    counting = true;
}

long allocations::endCounting() noexcept
{
    counting = false;
    return counted;
}

#if MURKWELL_COUNT_MALLOC
// glibc's allocator under its own names. The public names below replace it for the
// whole process (libraries included) and pass every call on unchanged, so free and
// everything else that stays glibc's sees one heap.
extern "C"
{
    void* __libc_malloc (std::size_t);
    void* __libc_calloc (std::size_t, std::size_t);
    void* __libc_realloc (void*, std::size_t);
    void* __libc_memalign (std::size_t, std::size_t);
    void* __libc_valloc (std::size_t);
    void* __libc_pvalloc (std::size_t);

#define MURKWELL_REPLACEMENT __attribute__ ((visibility ("default")))

    MURKWELL_REPLACEMENT void* malloc (std::size_t size) noexcept
    {
        noteAllocation();
        return __libc_malloc (size);
    }

    MURKWELL_REPLACEMENT void* calloc (std::size_t count, std::size_t size) noexcept
    {
        noteAllocation();
        return __libc_calloc (count, size);
    }

    MURKWELL_REPLACEMENT void* realloc (void* p, std::size_t size) noexcept
    {
        noteAllocation();
        return __libc_realloc (p, size);
    }

    MURKWELL_REPLACEMENT void* memalign (std::size_t alignment, std::size_t size) noexcept
    {
        noteAllocation();
        return __libc_memalign (alignment, size);
    }

    MURKWELL_REPLACEMENT void* aligned_alloc (std::size_t alignment, std::size_t size) noexcept
    {
        noteAllocation();
        return __libc_memalign (alignment, size);
    }

    MURKWELL_REPLACEMENT int posix_memalign (void** result, std::size_t alignment, std::size_t size) noexcept
    {
        noteAllocation();
        if (alignment == 0 || alignment % sizeof (void*) != 0 || (alignment & (alignment - 1)) != 0)
            return EINVAL;
        void* p = __libc_memalign (alignment, size);
        if (p == nullptr)
            return ENOMEM;
        *result = p;
        return 0;
    }

    MURKWELL_REPLACEMENT void* valloc (std::size_t size) noexcept
    {
        noteAllocation();
        return __libc_valloc (size);
    }

    MURKWELL_REPLACEMENT void* pvalloc (std::size_t size) noexcept
    {
        noteAllocation();
        return __libc_pvalloc (size);
    }
}
#endif

// operator new and new[], and the nothrow forms, which call them. Where malloc is
// replaced, malloc counts the call. (The aligned forms stay the library's, which
// calls aligned_alloc.)
namespace
{
void* allocate (std::size_t size)
{
    if (! MURKWELL_COUNT_MALLOC)
        noteAllocation();
    if (void* p = std::malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}
} // namespace

void* operator new (std::size_t size)
{
    return allocate (size);
}
void* operator new[] (std::size_t size)
{
    return allocate (size);
}
void operator delete (void* p) noexcept
{
    std::free (p);
}
void operator delete[] (void* p) noexcept
{
    std::free (p);
}
void operator delete (void* p, std::size_t) noexcept
{
    std::free (p);
}
void operator delete[] (void* p, std::size_t) noexcept
{
    std::free (p);
}
