#include "UpdateCheck.h"

#include <system_error>
#include <thread>
#include <utility>

namespace murkwell::update
{
namespace
{
const char* const requestPath = "murkwell_update.php?v=1.0.0";

// Everything below except the in-flight counter is touched on the message thread
// only: the endpoint is read when a check starts, not on the check thread.
juce::String& endpointOverride()
{
    static juce::String base;
    return base;
}

BrowserLauncher& launcherOverride()
{
    static BrowserLauncher launcher;
    return launcher;
}

std::atomic<int> inFlight{ 0 };
} // namespace

juce::String endpointBase()
{
    const auto& base = endpointOverride();
    return base.isNotEmpty() ? base : juce::String (MURKWELL_UPDATE_ENDPOINT);
}

juce::URL requestUrl()
{
    return juce::URL (endpointBase() + requestPath);
}

void runCheck (const juce::URL& url, std::atomic<bool>& updateAvailable)
{
#if MURKWELL_UPDATE_CHECK
    int status = 0;
    juce::StringPairArray headers;

    // The connection time-out also bounds a server that accepts and then stays
    // silent: the backend gives up when the answer stalls for as long.
    const auto options = juce::URL::InputStreamOptions (juce::URL::ParameterHandling::inAddress)
                             .withConnectionTimeoutMs (3000)
                             .withNumRedirectsToFollow (5)
                             .withStatusCode (&status)
                             .withResponseHeaders (&headers);

    // Only the status matters; the body is never read.
    if (auto stream = url.createInputStream (options))
        updateAvailable.store (status == 202);
#else
    juce::ignoreUnused (url, updateAvailable);
#endif
}

void startCheck (std::shared_ptr<SharedState> state)
{
#if MURKWELL_UPDATE_CHECK
    auto url = requestUrl();
    ++inFlight;

    try
    {
        std::thread (
            [state, url]() mutable
            {
                runCheck (url, state->updateAvailable);
                // Let go of everything before counting this check as finished.
                state.reset();
                url = juce::URL();
                --inFlight;
            })
            .detach();
    }
    catch (const std::system_error&)
    {
        // No thread, no check: the badge simply never shows.
        --inFlight;
    }
#else
    juce::ignoreUnused (state);
#endif
}

void openWebsite()
{
    const juce::URL website (MURKWELL_WEBSITE);

    if (const auto& launcher = launcherOverride())
        launcher (website);
    else
        website.launchInDefaultBrowser();
}

void setEndpointBaseForTesting (const juce::String& base)
{
    endpointOverride() = base;
}

void setBrowserLauncherForTesting (BrowserLauncher launcher)
{
    launcherOverride() = std::move (launcher);
}

int checksInFlight()
{
    return inFlight.load();
}
} // namespace murkwell::update
