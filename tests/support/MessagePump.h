#pragma once

#include <juce_events/juce_events.h>

#include <chrono>
#include <functional>
#include <thread>

// Runs the JUCE message loop from inside a test (the modules are built without
// modal loops, so runDispatchLoopUntil is not there; this is its Linux core).
namespace juce
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace murkwell::test
{
// Dispatches messages until the condition holds or the time is up; true if it held.
inline bool pumpUntil (const std::function<bool()>& condition, int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs);

    for (;;)
    {
        while (juce::dispatchNextMessageOnSystemQueue (true))
            if (condition())
                return true;

        if (condition())
            return true;

        if (std::chrono::steady_clock::now() >= deadline)
            return false;

        std::this_thread::sleep_for (std::chrono::milliseconds (2));
    }
}

// Dispatches messages for a while.
inline void pumpFor (int milliseconds)
{
    pumpUntil ([] { return false; }, milliseconds);
}
} // namespace murkwell::test
