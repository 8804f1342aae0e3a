// A process that ends while an update check still waits for its answer: the
// library's static clean-up then cancels the request and joins its thread, and must
// find everything the request uses still alive. Run plain and under the sanitizers
// (any report, crash or hang fails it).
#include "LoopbackHttpServer.h"
#include "UpdateCheck.h"

#include <chrono>
#include <cstdio>
#include <thread>

int main()
{
    using murkwell::test::LoopbackHttpServer;

    // Never destroyed: it must keep the connection open, silent, until the very end.
    auto* silent = new LoopbackHttpServer ([] (const std::string&) { return LoopbackHttpServer::Reply::silence(); });
    if (! silent->isListening())
        return 1;

    murkwell::update::setEndpointBaseForTesting (silent->baseAddress());
    murkwell::update::startCheck (std::make_shared<murkwell::update::SharedState>());

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (5);
    while (silent->requests().empty() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for (std::chrono::milliseconds (10));

    if (silent->requests().empty() || murkwell::update::checksInFlight() != 1)
    {
        std::fprintf (stderr, "the check never reached the server\n");
        return 1;
    }
    return 0; // with the check stalled
}
