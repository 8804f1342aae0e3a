#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <memory>

// Asks the maker's endpoint, once per opened editor and off the message thread,
// whether a newer version exists. Only the version string is sent.
namespace murkwell::update
{
// Owned jointly by an editor and its check thread, so an answer that arrives after
// the editor has closed lands here and nowhere else.
struct SharedState
{
    std::atomic<bool> updateAvailable{ false };
    bool abandoned = false; // the window has closed (guarded by the checks' own lock)
};

// The compiled-in endpoint base, unless a test has pointed the check elsewhere.
juce::String endpointBase();

// The request: endpoint base + "murkwell_update.php?v=" + the version.
juce::URL requestUrl();

// Asks once, on a thread of its own, and returns at once: status 202 sets the
// flag, any other status clears it, no answer at all leaves it alone. Nothing ever
// waits for the thread; it keeps the library loaded until it is done. Does nothing
// when the check is compiled out (MURKWELL_UPDATE_CHECK=0) or the system refuses a
// new thread.
void startCheck (std::shared_ptr<SharedState> state);

// The window that asked has closed: a request of its check still waiting is
// cancelled, so its thread ends soon. Returns at once.
void abandonCheck (SharedState& state);

// Opens the maker's home page through the browser launcher.
void openWebsite();

//==============================================================================
// Seams for the tests: a loopback endpoint instead of the compiled-in one (empty
// restores the default), a launcher that records instead of opening a browser
// (empty restores the default), and the number of checks still running.
void setEndpointBaseForTesting (const juce::String& base);

using BrowserLauncher = std::function<bool (const juce::URL&)>;
void setBrowserLauncherForTesting (BrowserLauncher launcher);

int checksInFlight();
} // namespace murkwell::update
