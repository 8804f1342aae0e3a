#include "UpdateCheck.h"

#include "MurkwellProduct.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <list>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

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
// Every check thread the library has started. A host may unload the library while
// a check still waits for an answer (3 to 6 s against a stalled server), and a
// thread left running would then return into code that is gone. This owner's
// destructor runs when the library is unloaded (or the process ends): it cancels
// the requests still waiting and joins their threads, giving up only after a
// bounded wait. Threads that have finished are joined whenever a new check starts.
class CheckThreads
{
public:
    static CheckThreads& instance()
    {
        static CheckThreads threads;
        return threads;
    }

    CheckThreads()
    {
        // The networking back end keeps statics of its own (with libcurl, the lock
        // around its set-up), made by the first request, which would be on a check
        // thread: after this owner, so ended before it, while the destructor below
        // still cancels requests through them. One stream made and dropped here
        // (it never connects) makes them older than this owner, so they outlive it.
        juce::WebInputStream firstStream (juce::URL ("http://127.0.0.1/"), false);
    }

    ~CheckThreads()
    {
        std::unique_lock<std::mutex> lock (mutex);
        closing = true;
        for (auto& check : checks)
            if (check->request != nullptr)
                check->request->cancel();

        allFinished.wait_for (
            lock, std::chrono::seconds (6),
            [this]
            { return std::all_of (checks.begin(), checks.end(), [] (const auto& check) { return check->finished; }); });

        // A thread still busy after that is stuck outside the request itself; it
        // cannot be waited for without hanging the host.
        for (auto& check : checks)
        {
            if (check->finished)
                check->thread.join();
            else
                check->thread.detach();
        }
    }

    void start (std::shared_ptr<SharedState> state, juce::URL url)
    {
        std::lock_guard<std::mutex> lock (mutex);
        joinFinished();
        if (closing)
            return;

        auto check = std::make_unique<Check>();
        auto* raw = check.get();
        ++inFlight;
        try
        {
            raw->thread = std::thread ([this, raw, state = std::move (state), url = std::move (url)]() mutable
                                       { run (*raw, std::move (state), std::move (url)); });
            checks.push_back (std::move (check));
        }
        catch (const std::system_error&)
        {
            // No thread, no check: the badge simply never shows.
            --inFlight;
        }
    }

private:
    struct Check
    {
        std::thread thread;
        juce::WebInputStream* request = nullptr; // while it waits for an answer
        bool finished = false;
    };

    void run (Check& check, std::shared_ptr<SharedState> state, juce::URL url)
    {
        {
            juce::WebInputStream request (url, false);
            // The connection time-out also bounds a server that accepts and then
            // stays silent: the backend gives up when the answer stalls for as long.
            request.withConnectionTimeout (3000).withNumRedirectsToFollow (5);

            bool cancelled;
            {
                std::lock_guard<std::mutex> lock (mutex);
                cancelled = closing;
                check.request = &request;
            }

            // Only the status matters; the body is never read. 202 sets the flag,
            // any other status clears it, no answer at all leaves it alone. An answer
            // counts only when it came without a transport error (headers that crawl
            // in until the time-out gives up on them are one) and with header fields:
            // libcurl takes a reply that breaks off right after its status line as
            // complete, while a real server's reply always carries several (its date,
            // its name, the body's length or type). JUCE's libcurl back end leaves out
            // the first field it receives, so there this asks for two or more.
            const bool answered = ! cancelled && request.connect (nullptr) && ! request.isError() &&
                                  request.getResponseHeaders().size() > 0;

            std::lock_guard<std::mutex> lock (mutex);
            check.request = nullptr;
            if (answered && ! closing)
                state->updateAvailable.store (request.getStatusCode() == 202);
        }

        // Let go of everything before counting this check as finished.
        state.reset();
        url = juce::URL();

        std::lock_guard<std::mutex> lock (mutex);
        check.finished = true;
        --inFlight;
        allFinished.notify_all();
    }

    void joinFinished()
    {
        for (auto it = checks.begin(); it != checks.end();)
        {
            if ((*it)->finished)
            {
                (*it)->thread.join();
                it = checks.erase (it);
            }
            else
            {
                ++it;
            }
        }
    }

    std::mutex mutex;
    std::condition_variable allFinished;
    std::list<std::unique_ptr<Check>> checks;
    bool closing = false;
};
} // namespace
#endif

void startCheck (std::shared_ptr<SharedState> state)
{
#if MURKWELL_UPDATE_CHECK
    CheckThreads::instance().start (std::move (state), requestUrl());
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
