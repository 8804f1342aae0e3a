#include "MessageLoop.h"

#include <juce_events/juce_events.h>

namespace murkwell
{
bool runMessagesUntil (const std::function<bool()>& condition, int timeoutMs)
{
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + timeoutMs;
    auto* messageManager = juce::MessageManager::getInstance();

    while (! condition())
    {
        const auto left = deadline - juce::Time::getMillisecondCounterHiRes();
        if (left <= 0.0)
            return false;
        // Short slices, so the condition is looked at again soon after each message.
        messageManager->runDispatchLoopUntil (juce::jmin (2, static_cast<int> (left) + 1));
    }
    return true;
}

void runMessagesFor (int milliseconds)
{
    runMessagesUntil ([] { return false; }, milliseconds);
}
} // namespace murkwell
