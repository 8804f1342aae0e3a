#pragma once

#include "MessageLoop.h"

#include <functional>

// The message loop, run from inside a test.
namespace murkwell::test
{
// Dispatches messages until the condition holds or the time is up; true if it held.
inline bool pumpUntil (const std::function<bool()>& condition, int timeoutMs)
{
    return runMessagesUntil (condition, timeoutMs);
}

// Dispatches messages for a while.
inline void pumpFor (int milliseconds)
{
    runMessagesFor (milliseconds);
}
} // namespace murkwell::test
