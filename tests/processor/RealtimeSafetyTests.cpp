#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <new>

#include "AllocationCounter.h"
#include "BusLayouts.h"
#include "PluginProcessor.h"

namespace
{
// Written through, so that the compiler cannot drop an allocation it sees freed.
void* volatile sink = nullptr;
} // namespace

// The counter itself: every way of taking heap memory that JUCE or the core might use
// on the audio thread is seen, once per call.
TEST (RealtimeSafety, CounterSeesEveryWayOfTakingHeapMemory)
{
    struct Case
    {
        const char* name;
        bool viaMallocFamily;
        long expected;
        std::function<void()> allocateAndFree;
    };
    juce::AudioBuffer<double> tooSmall (2, 256);
    const Case cases[] = {
        { "operator new", false, 1, [] { delete static_cast<int*> (sink = new int (1)); } },
        { "operator new[]", false, 1, [] { delete[] static_cast<char*> (sink = new char[100]); } },
        { "malloc", true, 1, [] { std::free (sink = std::malloc (100)); } },
        { "calloc", true, 1, [] { std::free (sink = std::calloc (10, 10)); } },
        { "realloc", true, 2, [] { std::free (sink = std::realloc (sink = std::malloc (8), 4096)); } },
        { "aligned_alloc", true, 1, [] { std::free (sink = std::aligned_alloc (64, 128)); } },
        { "posix_memalign", true, 1,
          []
          {
              void* p = nullptr;
              ASSERT_EQ (posix_memalign (&p, 64, 128), 0);
              std::free (sink = p);
          } },
        // What a double buffer sized too small for the host's blocks does on the first one.
        { "AudioBuffer growing", true, 1, [&tooSmall] { tooSmall.setSize (2, 512, false, false, true); } },
    };

    for (const auto& c : cases)
    {
        if (c.viaMallocFamily && ! allocations::countsMallocFamily())
            continue; // the sanitizer's heap: only operator new is counted here

        allocations::beginCounting();
        c.allocateAndFree();
        EXPECT_EQ (allocations::endCounting(), c.expected) << c.name;
    }
}

TEST (RealtimeSafety, ProcessBlockAllocatesNothingOncePrepared) // bypassed or not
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

        allocations::beginCounting();
        for (int block = 0; block < 200; ++block)
        {
            for (int ch = 0; ch < channels; ++ch)
                for (int i = 0; i < 512; ++i)
                    buffer.setSample (ch, i, 0.5f * std::sin (0.01f * static_cast<float> (block * 512 + i)));
            if (block % 50 == 10)
                buffer.clear();
            const int frames = block % 3 == 0 ? 512 : 100 + block;
            juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), channels, juce::jmin (512, frames));
            // The host's bypass on and off now and then: the crossfade allocates nothing either.
            if (block % 40 >= 25)
                p.processBlockBypassed (view, midi);
            else
                p.processBlock (view, midi);
        }
        EXPECT_EQ (allocations::endCounting(), 0) << channels << " channel(s)";
    }
}
