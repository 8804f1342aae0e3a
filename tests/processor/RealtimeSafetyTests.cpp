#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "BusLayouts.h"
#include "PluginProcessor.h"

// Every heap allocation of this test program passes through here, so the test can
// count what happens on the audio path.
namespace
{
std::atomic<long> allocationCount{ 0 };
std::atomic<bool> counting{ false };

void* allocate (std::size_t size)
{
    if (counting.load (std::memory_order_relaxed))
        allocationCount.fetch_add (1, std::memory_order_relaxed);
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

TEST (RealtimeSafety, ProcessBlockAllocatesNothingOncePrepared)
{
    for (const int channels : { 1, 2 })
    {
        MurkwellAudioProcessor p;
        ASSERT_TRUE (p.setBusesLayout (BusLayouts::matching (channels)));
        p.setRateAndBufferSizeDetails (48000.0, 512);
        p.prepareToPlay (48000.0, 512);

        juce::AudioBuffer<float> buffer (channels, 512);
        juce::MidiBuffer midi;
        p.enableWarm->setValueNotifyingHost (1.0f);

        allocationCount = 0;
        counting = true;
        for (int block = 0; block < 200; ++block)
        {
            for (int ch = 0; ch < channels; ++ch)
                for (int i = 0; i < 512; ++i)
                    buffer.setSample (ch, i, 0.5f * std::sin (0.01f * static_cast<float> (block * 512 + i)));
            if (block % 50 == 10)
                buffer.clear();
            const int frames = block % 3 == 0 ? 512 : 100 + block;
            juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), channels, juce::jmin (512, frames));
            p.processBlock (view, midi);
        }
        counting = false;
        EXPECT_EQ (allocationCount.load(), 0) << channels << " channel(s)";
    }
}
