// A process that ends while an update check still waits for its answer must end at
// once: its request is cancelled, nothing waits for the check's thread, and that
// thread must find everything it still touches alive. The program runs itself as a
// child that starts the check against a silent server, says when it returns from
// main and then ends; the parent times from that word to the child's end. Run plain
// and under the sanitizers (any report, crash, hang or slow end fails it).
#include "LoopbackHttpServer.h"
#include "UpdateCheck.h"

#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

extern char** environ;

namespace
{
// How long the end of the process may take, from main's return to the child's exit
// as its parent sees it. A check whose request is not cancelled holds it for seconds.
constexpr auto exitLimit = std::chrono::milliseconds (1000);

int stallAndReturn (int toParent)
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

    const char returning = 'r';
    if (::write (toParent, &returning, 1) != 1)
        return 1;
    return 0; // with the check stalled
}

int runAndTimeTheEnd (const char* self)
{
    int channel[2];
    if (::pipe (channel) != 0)
        return 1;

    const std::string writeEnd = std::to_string (channel[1]);
    char* arguments[] = { const_cast<char*> (self), const_cast<char*> ("--child"), const_cast<char*> (writeEnd.c_str()),
                          nullptr };
    pid_t child = 0;
    if (posix_spawn (&child, self, nullptr, nullptr, arguments, environ) != 0)
        return 1;
    ::close (channel[1]);

    pollfd word{ channel[0], POLLIN, 0 };
    char returning = 0;
    const bool returned = ::poll (&word, 1, 20000) == 1 && ::read (channel[0], &returning, 1) == 1;
    const auto start = std::chrono::steady_clock::now();

    int status = 0;
    ::waitpid (child, &status, 0);
    const auto took = std::chrono::steady_clock::now() - start;
    const auto tookMs = std::chrono::duration_cast<std::chrono::milliseconds> (took).count();

    if (! returned || ! WIFEXITED (status) || WEXITSTATUS (status) != 0)
    {
        std::fprintf (stderr, "the child failed (status %d)\n", status);
        return 1;
    }

    std::printf ("the process ended %lld ms after main returned\n", static_cast<long long> (tookMs));
    if (took > exitLimit)
    {
        std::fprintf (stderr, "the end took longer than %lld ms\n", static_cast<long long> (exitLimit.count()));
        return 1;
    }
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc == 3 && std::strcmp (argv[1], "--child") == 0)
        return stallAndReturn (std::stoi (argv[2]));

    return runAndTimeTheEnd (argv[0]);
}
