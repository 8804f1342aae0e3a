#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "LoopbackHttpServer.h"
#include "UpdateCheck.h"

namespace murkwell::test
{
// Keeps every test on this machine: editors' update checks go to a loopback port
// where nobody listens (unless a test starts a server), proxies are ignored, the
// dialogs speak English, and browser launches go to the given launcher, never to
// a real browser.
class LoopbackUpdateChecks : public testing::Environment
{
public:
    explicit LoopbackUpdateChecks (update::BrowserLauncher launcherToUse = [] (const juce::URL&) { return true; })
        : launcher (std::move (launcherToUse))
    {
    }

    void SetUp() override
    {
        for (auto* name : { "http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY" })
            ::unsetenv (name);

        ::setenv ("no_proxy", "127.0.0.1,localhost", 1);
        ::setenv ("LANGUAGE", "en_US", 1);

        update::setEndpointBaseForTesting ("http://127.0.0.1:" + juce::String (LoopbackHttpServer::unusedPort()) + "/");
        update::setBrowserLauncherForTesting (launcher);
    }

    void TearDown() override
    {
        // Checks still on their way must finish before the framework shuts down.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (15);

        while (update::checksInFlight() > 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for (std::chrono::milliseconds (5));

        EXPECT_EQ (update::checksInFlight(), 0);
    }

private:
    update::BrowserLauncher launcher;
};
} // namespace murkwell::test
