/*
 * On Windows, collects the titles of visible top-level windows belonging to this process. Windows
 * with empty titles are skipped.
 */
#include "WindowTitles.h"

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

namespace
{
BOOL CALLBACK addTitle (HWND window, LPARAM titles)
{
    DWORD process = 0;
    GetWindowThreadProcessId (window, &process);
    if (process != GetCurrentProcessId() || ! IsWindowVisible (window))
        return TRUE;

    // Titles longer than 511 characters are cut short.
    wchar_t title[512] = {};
    if (GetWindowTextW (window, title, 512) > 0)
        reinterpret_cast<juce::StringArray*> (titles)->add (juce::String (title));
    return TRUE;
}
} // namespace

juce::StringArray visibleWindowTitles()
{
    juce::StringArray titles;
    EnumWindows (addTitle, reinterpret_cast<LPARAM> (&titles));
    return titles;
}
#else
// Other platforms return nothing, so the titles step prints no windows.
juce::StringArray visibleWindowTitles()
{
    return {};
}
#endif
