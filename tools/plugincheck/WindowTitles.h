#pragma once

#include <juce_core/juce_core.h>

// The titles of this process's visible top-level windows, as the system holds
// them (on Windows, what the task bar and screen readers show). Empty elsewhere.
juce::StringArray visibleWindowTitles();
