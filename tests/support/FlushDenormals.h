#pragma once

// Flush-to-zero and denormals-are-zero for a scope, as the plug-in's block
// processing does; anything that drives the core directly for long needs it.
#if defined(__SSE__) || defined(__x86_64__) || defined(_M_X64)
#include <xmmintrin.h>

class FlushDenormals
{
public:
    FlushDenormals()
        : saved (_mm_getcsr())
    {
        _mm_setcsr (saved | 0x8040u);
    }
    ~FlushDenormals() { _mm_setcsr (saved); }
    FlushDenormals (const FlushDenormals&) = delete;
    FlushDenormals& operator= (const FlushDenormals&) = delete;

private:
    unsigned int saved;
};
#elif defined(__aarch64__)
#include <cstdint>

class FlushDenormals
{
public:
    FlushDenormals()
    {
        asm volatile("mrs %0, fpcr" : "=r"(saved));
        const std::uint64_t flushed = saved | (1ull << 24);
        asm volatile("msr fpcr, %0" : : "r"(flushed));
    }
    ~FlushDenormals() { asm volatile("msr fpcr, %0" : : "r"(saved)); }
    FlushDenormals (const FlushDenormals&) = delete;
    FlushDenormals& operator= (const FlushDenormals&) = delete;

private:
    std::uint64_t saved = 0;
};
#else
#error "No flush-to-zero control for this processor"
#endif
