#pragma once

#include <functional>

// Runs JUCE's message loop from code that is already on the message thread (a
// test, a tool waiting for a hosted plug-in), as a host's own loop would.
namespace murkwell
{
// Dispatches messages until the condition holds or the time is up; true if it held.
bool runMessagesUntil (const std::function<bool()>& condition, int timeoutMs);

// Dispatches messages for a while.
void runMessagesFor (int milliseconds);
} // namespace murkwell
