#pragma once

// Counts the heap allocations the calling thread makes between beginCounting() and
// endCounting(). operator new is counted everywhere; malloc, calloc, realloc and the
// aligned forms (which JUCE's buffers call directly) only where the test program can
// replace them: glibc, without a sanitizer that keeps the heap itself.
namespace allocations
{
bool countsMallocFamily() noexcept;

void beginCounting() noexcept;

// The number of allocations since beginCounting().
long endCounting() noexcept;
} // namespace allocations
