#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include "LoopbackUpdateChecks.h"
#include "MessagePump.h"
#include "PluginProcessor.h"
#include "TestSignals.h"
#include "UpdateCheck.h"

// One processor shared the way a host shares it: an audio thread processing without
// pause, host threads writing every parameter through the host-notifying path and
// saving and restoring the state, and the message thread opening and closing the
// editor (whose timer reads the parameters). Built with ThreadSanitizer as well, so
// everything the test itself shares between threads is atomic or joined.
namespace
{
using namespace std::chrono_literals;

constexpr auto runTime = 3s;

[[maybe_unused]] auto* const environment = testing::AddGlobalTestEnvironment (new murkwell::test::LoopbackUpdateChecks);

// The block loop of a host's audio thread, fed with music so every stage works.
void processUntil (MurkwellAudioProcessor& processor, const std::atomic<bool>& stop, std::atomic<long>& blocks,
                   std::atomic<long>& nonFiniteSamples)
{
    constexpr int blockSize = 256;
    const auto music = makeMusicLikeSignal (48000.0, 2.0, 3);
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    std::size_t position = 0;

    while (! stop.load())
    {
        for (int i = 0; i < blockSize; ++i)
        {
            buffer.setSample (0, i, static_cast<float> (music.left[position]));
            buffer.setSample (1, i, static_cast<float> (music.right[position]));
            position = (position + 1) % music.left.size();
        }

        processor.processBlock (buffer, midi);

        long bad = 0;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < blockSize; ++i)
                bad += std::isfinite (buffer.getSample (ch, i)) ? 0 : 1;
        nonFiniteSamples += bad;
        ++blocks;
    }
}

// A host automating: every parameter, gestures included, through setValueNotifyingHost.
void automateUntil (juce::AudioProcessor& processor, const std::atomic<bool>& stop, std::uint32_t seed,
                    std::atomic<long>& writes)
{
    std::mt19937 random (seed);
    std::uniform_real_distribution<float> unit (0.0f, 1.0f);
    const auto parameters = processor.getParameters();

    while (! stop.load())
    {
        for (auto* parameter : parameters)
        {
            parameter->beginChangeGesture();
            parameter->setValueNotifyingHost (unit (random));
            parameter->endChangeGesture();
            ++writes;
        }
        std::this_thread::yield();
    }
}

// Saved blocks of another instance with every parameter at 0, 0.25 and 1.
std::vector<juce::MemoryBlock> makePresets()
{
    MurkwellAudioProcessor source;
    std::vector<juce::MemoryBlock> presets;
    for (const float value : { 0.0f, 0.25f, 1.0f })
    {
        for (auto* parameter : source.getParameters())
            parameter->setValueNotifyingHost (value);
        presets.emplace_back();
        source.getStateInformation (presets.back());
    }
    return presets;
}

// A host saving the project and loading presets: its own blocks back, and presets.
void saveAndRestoreUntil (juce::AudioProcessor& processor, const std::vector<juce::MemoryBlock>& presets,
                          const std::atomic<bool>& stop, std::uint32_t seed, std::atomic<long>& restores)
{
    std::mt19937 random (seed);
    while (! stop.load())
    {
        juce::MemoryBlock saved;
        processor.getStateInformation (saved);
        const auto& block = random() % 2 == 0 ? saved : presets[random() % presets.size()];
        processor.setStateInformation (block.getData(), static_cast<int> (block.getSize()));
        ++restores;
    }
}
} // namespace

TEST (Concurrency, AudioHostAndEditorThreadsShareOneProcessor)
{
    ASSERT_TRUE (juce::MessageManager::getInstance()->isThisTheMessageThread());

    MurkwellAudioProcessor processor;
    processor.setRateAndBufferSizeDetails (48000.0, 256);
    processor.prepareToPlay (48000.0, 256);

    const auto presets = makePresets();
    std::atomic<bool> stop{ false };
    std::atomic<long> blocks{ 0 }, nonFinite{ 0 }, writes{ 0 }, restores{ 0 };

    std::vector<std::thread> threads;
    threads.emplace_back (processUntil, std::ref (processor), std::cref (stop), std::ref (blocks),
                          std::ref (nonFinite));
    for (const std::uint32_t seed : { 1u, 2u })
        threads.emplace_back (automateUntil, std::ref (processor), std::cref (stop), seed, std::ref (writes));
    for (const std::uint32_t seed : { 3u, 4u })
        threads.emplace_back (saveAndRestoreUntil, std::ref (processor), std::cref (presets), std::cref (stop), seed,
                              std::ref (restores));

    // The message thread: editors open for 10 to 120 ms, long enough for their
    // 50 ms timer to fire now and then, with the message loop running all along.
    std::mt19937 random (5);
    int editorsOpened = 0;
    const auto deadline = std::chrono::steady_clock::now() + runTime;
    while (std::chrono::steady_clock::now() < deadline)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
        ASSERT_NE (editor, nullptr);
        ++editorsOpened;
        murkwell::test::pumpFor (10 + static_cast<int> (random() % 111));
        editor.reset();
        murkwell::test::pumpFor (static_cast<int> (random() % 10));
    }

    stop = true;
    for (auto& thread : threads)
        thread.join();
    murkwell::test::pumpFor (20);

    std::printf ("[ Concurrency ] %ld blocks, %ld parameter writes, %ld state restores, %d editors\n", blocks.load(),
                 writes.load(), restores.load(), editorsOpened);
    EXPECT_EQ (nonFinite.load(), 0);
    EXPECT_GT (blocks.load(), 0);
    EXPECT_GT (writes.load(), 0);
    EXPECT_GT (restores.load(), 0);
    EXPECT_GT (editorsOpened, 1);
}
