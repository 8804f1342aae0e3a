#include "UpdateCheck.h"

#include "LibraryPinnedThread.h"
#include "MurkwellProduct.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace murkwell::update
{
namespace
{
const char* const requestPath = "murkwell_update.php?v=";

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
    return juce::URL (endpointBase() + requestPath + versionString);
}

#if MURKWELL_UPDATE_CHECK
namespace
{
// The checks under way. Each runs on a thread nobody waits for, which keeps the
// library loaded until it has left its code (startThreadKeepingLibraryLoaded): so
// neither closing a window, deleting an instance, unloading the library nor ending
// the process ever waits on the network. A check whose window has closed is
// cancelled (its answer could go nowhere), and so is every check when the process
// ends, so none is still talking to the network while the process's statics go.
class Checks
{
public:
    // Never destroyed: a check thread may still be finishing while the process ends.
    static Checks& instance()
    {
        static auto* checks = new Checks();
        return *checks;
    }

    void start (std::shared_ptr<SharedState> state, juce::URL url)
    {
        {
            const std::lock_guard<std::mutex> lock (mutex);
            if (closing)
                return;
            ++inFlight;
        }

        if (! startThreadKeepingLibraryLoaded ([this, state = std::move (state), url = std::move (url)]() mutable
                                               { run (std::move (state), std::move (url)); }))
            --inFlight; // no thread, no check: the badge simply never shows
    }

    void cancel (SharedState& owner)
    {
        const std::lock_guard<std::mutex> lock (mutex);
        owner.abandoned = true;
        for (auto* check : running)
            if (check->owner == &owner)
                cancel (*check);
    }

    // The process is ending.
    void cancelAll()
    {
        const std::lock_guard<std::mutex> lock (mutex);
        closing = true;
        for (auto* check : running)
            cancel (*check);
    }

private:
    Checks() = default;

    struct Check
    {
        const SharedState* owner;
        juce::WebInputStream* request;
        bool cancelled = false;
    };

    static void cancel (Check& check)
    {
        if (! std::exchange (check.cancelled, true))
            check.request->cancel();
    }

    void run (std::shared_ptr<SharedState> state, juce::URL url)
    {
        {
            juce::WebInputStream request (url, false);
            // The connection time-out also bounds a server that accepts and then
            // stays silent: the backend gives up when the answer stalls for as long.
            request.withConnectionTimeout (3000).withNumRedirectsToFollow (5);

            Check check{ state.get(), &request };
            {
                const std::lock_guard<std::mutex> lock (mutex);
                check.cancelled = closing || state->abandoned;
                running.push_back (&check);
            }

            // Only the status matters; the body is never read. 202 sets the flag,
            // any other status clears it, no answer at all leaves it alone. An answer
            // counts once its status line and its whole header block have arrived,
            // whatever the body does next: with libcurl, a transport error is fine
            // when body bytes already wait behind the headers (they only ever come
            // after the header block's end), while headers that break off or crawl in
            // until the time-out gives up on them are no answer. And it needs header
            // fields: libcurl takes a reply that breaks off right after its status line
            // as complete, while a real server's reply always carries several (its
            // date, its name, the body's length or type). JUCE's libcurl back end
            // leaves out the first field it receives, so there this asks for two or more.
            const bool answered = ! check.cancelled && request.connect (nullptr) &&
                                  (! request.isError() || ! request.isExhausted()) &&
                                  request.getResponseHeaders().size() > 0;

            const std::lock_guard<std::mutex> lock (mutex);
            running.erase (std::find (running.begin(), running.end(), &check));
            if (answered && ! check.cancelled)
                state->updateAvailable.store (request.getStatusCode() == 202);
        }

        // Let go of everything before counting this check as finished.
        state.reset();
        url = juce::URL();
        --inFlight;
    }

    std::mutex mutex;
    std::vector<Check*> running;
    bool closing = false;
};

#if ! JUCE_WINDOWS
// When the process ends, its statics go while check threads may still run: this
// cancels their requests first, so none touches the network back end afterwards.
// (On Windows the process's other threads have already ended by then.) Made after
// one throwaway stream, so the back end's own statics (with libcurl, the lock around
// its set-up) are older and outlive it.
struct CancelChecksAtExit
{
    CancelChecksAtExit() { juce::WebInputStream firstStream (juce::URL ("http://127.0.0.1/"), false); }
    ~CancelChecksAtExit() { Checks::instance().cancelAll(); }
};
#endif
} // namespace
#endif

void startCheck (std::shared_ptr<SharedState> state)
{
#if MURKWELL_UPDATE_CHECK
#if ! JUCE_WINDOWS
    static CancelChecksAtExit cancelAtExit;
#endif
    Checks::instance().start (std::move (state), requestUrl());
#else
    juce::ignoreUnused (state);
#endif
}

void abandonCheck (SharedState& state)
{
#if MURKWELL_UPDATE_CHECK
    Checks::instance().cancel (state);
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
