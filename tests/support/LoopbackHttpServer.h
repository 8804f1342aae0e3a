/*
 * Serves HTTP one connection at a time on a background thread. The constructor binds a
 * kernel-chosen loopback port and starts run(), which polls for connections and hands each to
 * serve(). serve() reads the request head, records its path under the mutex, asks the handler for
 * a Reply and answers. Because answering happens on that same thread, a delayed or trickled reply
 * holds up every later connection. The destructor clears running first, so the accept loop, read
 * waits and trickle stop before the join; only then are held silent connections closed.
 */
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace murkwell::test
{
// A tiny HTTP/1.1 server on 127.0.0.1 with a free port, for requests that must
// never leave the machine. Each request's path goes to the handler, which picks the
// reply: a status, an optional Location header, or silence (the connection is held
// open until the server stops).
class LoopbackHttpServer
{
public:
    struct Reply
    {
        int status = 200;
        std::string location;
        bool silent = false;
        // Applies to status replies and raw replies alike, since the wait comes before the raw
        // branch; silent replies skip it.
        int delayMs = 0;     // wait this long before answering
        std::string raw;     // when set, sent as it stands instead of a whole reply, then the connection closes
        std::string trickle; // with raw: sent after it, one byte every trickleMs
        int trickleMs = 0;
        int closeAfterMs = 0; // with raw: how long the connection stays open after the last byte

        static Reply withStatus (int code, int delay = 0)
        {
            Reply reply;
            reply.status = code;
            reply.delayMs = delay;
            return reply;
        }

        // A reply that breaks off, or whose end crawls in.
        static Reply rawBytes (std::string bytes, std::string slowBytes = {}, int slowMs = 0)
        {
            Reply reply;
            reply.raw = std::move (bytes);
            reply.trickle = std::move (slowBytes);
            reply.trickleMs = slowMs;
            return reply;
        }

        // The same reply, its connection held open a while after the last byte.
        Reply thenPause (int ms) const
        {
            // Starts from a copy of this reply, so raw, trickle and the other fields carry over.
            Reply reply = *this;
            reply.closeAfterMs = ms;
            return reply;
        }

        static Reply redirectTo (std::string target)
        {
            Reply reply;
            reply.status = 302;
            reply.location = std::move (target);
            return reply;
        }

        static Reply silence()
        {
            Reply reply;
            reply.silent = true;
            return reply;
        }
    };

    using Handler = std::function<Reply (const std::string& path)>;

    explicit LoopbackHttpServer (Handler handlerToUse)
        : handler (std::move (handlerToUse))
    {
        listener = ::socket (AF_INET, SOCK_STREAM, 0);
        const int yes = 1;
        ::setsockopt (listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof (yes));

        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
        // Port 0 makes the kernel pick a free port; getsockname below reads back the one chosen.
        address.sin_port = 0;

        // If bind or listen fails, port stays 0, so isListening() is false and no thread starts;
        // the destructor still closes the listener.
        if (::bind (listener, reinterpret_cast<sockaddr*> (&address), sizeof (address)) == 0 &&
            ::listen (listener, 16) == 0)
        {
            socklen_t length = sizeof (address);
            ::getsockname (listener, reinterpret_cast<sockaddr*> (&address), &length);
            port = ntohs (address.sin_port);
            thread = std::thread ([this] { run(); });
        }
    }

    ~LoopbackHttpServer()
    {
        // Set before the join: run() checks it at least every 20 ms, and serve() and sendRaw()
        // check it between reads and trickled bytes.
        running = false;

        if (thread.joinable())
            thread.join();

        // Safe without the lock: only the serving thread adds to this list, and it has been joined
        // by now.
        for (auto held : silentConnections)
            ::close (held);

        ::close (listener);
    }

    LoopbackHttpServer (const LoopbackHttpServer&) = delete;
    LoopbackHttpServer& operator= (const LoopbackHttpServer&) = delete;

    bool isListening() const { return port != 0; }

    // "http://127.0.0.1:PORT/"
    std::string baseAddress() const { return "http://127.0.0.1:" + std::to_string (port) + "/"; }

    std::vector<std::string> requests() const
    {
        const std::lock_guard<std::mutex> lock (mutex);
        // Returns a copy taken under the lock, so callers on other threads never see the list
        // while it changes.
        return paths;
    }

    // A port nobody listens on: bound once, then released.
    static int unusedPort()
    {
        // Binding port 0 takes a free port, and closing the socket releases it, so connections to
        // it are refused as long as nothing else binds it.
        const int probe = ::socket (AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
        ::bind (probe, reinterpret_cast<sockaddr*> (&address), sizeof (address));
        socklen_t length = sizeof (address);
        ::getsockname (probe, reinterpret_cast<sockaddr*> (&address), &length);
        ::close (probe);
        return ntohs (address.sin_port);
    }

private:
    void run()
    {
        while (running)
        {
            pollfd waiting{ listener, POLLIN, 0 };

            // Timeouts and poll errors both just go round again, so the loop always rechecks
            // running.
            if (::poll (&waiting, 1, 20) <= 0)
                continue;

            const int connection = ::accept (listener, nullptr, nullptr);

            if (connection >= 0)
                serve (connection);
        }
    }

    void serve (int connection)
    {
        std::string request;
        char buffer[2048];

        // Reads only up to the blank line that ends the headers; any body is ignored. It gives up
        // after one second without data, on close or error, or when the server stops, and parses
        // whatever arrived.
        while (request.find ("\r\n\r\n") == std::string::npos && running)
        {
            pollfd readable{ connection, POLLIN, 0 };

            if (::poll (&readable, 1, 1000) <= 0)
                break;

            const auto received = ::recv (connection, buffer, sizeof (buffer), 0);

            if (received <= 0)
                break;

            request.append (buffer, static_cast<std::size_t> (received));
        }

        // "GET /path?query HTTP/1.1"
        const auto firstSpace = request.find (' ');
        // For "GET /v?x=1 HTTP/1.1", firstSpace is 3 and secondSpace 10, so the path is the 6
        // characters "/v?x=1". Without two spaces the path is empty, and it is still recorded and
        // passed to the handler.
        const auto secondSpace = request.find (' ', firstSpace + 1);
        const auto path = firstSpace == std::string::npos || secondSpace == std::string::npos
                              ? std::string()
                              : request.substr (firstSpace + 1, secondSpace - firstSpace - 1);

        {
            const std::lock_guard<std::mutex> lock (mutex);
            paths.push_back (path);
        }

        const auto reply = handler (path);

        // No reply and no close here: the socket stays open until the destructor closes it.
        if (reply.silent)
        {
            silentConnections.push_back (connection);
            return;
        }

        if (reply.delayMs > 0)
            std::this_thread::sleep_for (std::chrono::milliseconds (reply.delayMs));

        if (! reply.raw.empty())
        {
            sendRaw (connection, reply);
            return;
        }

        // The reason phrase is the same whatever the status.
        std::string response = "HTTP/1.1 " + std::to_string (reply.status) + " Murkwell Test\r\n";

        if (! reply.location.empty())
            response += "Location: " + reply.location + "\r\n";

        // Content-Length 0 with Connection: close lets the client finish without waiting for a
        // body; MSG_NOSIGNAL keeps a peer that has gone away from raising SIGPIPE.
        response += "Content-Length: 0\r\nConnection: close\r\n\r\n";
        ::send (connection, response.data(), response.size(), MSG_NOSIGNAL);
        ::shutdown (connection, SHUT_RDWR);
        ::close (connection);
    }

    void sendRaw (int connection, const Reply& reply)
    {
        ::send (connection, reply.raw.data(), reply.raw.size(), MSG_NOSIGNAL);
        // Each byte is preceded by a trickleMs sleep, and the loop ends early if a send fails or
        // the server stops.
        for (std::size_t i = 0; i < reply.trickle.size() && running; ++i)
        {
            std::this_thread::sleep_for (std::chrono::milliseconds (reply.trickleMs));
            if (::send (connection, reply.trickle.data() + i, 1, MSG_NOSIGNAL) != 1)
                break;
        }
        // This pause happens even when the trickle ended early.
        std::this_thread::sleep_for (std::chrono::milliseconds (reply.closeAfterMs));
        ::shutdown (connection, SHUT_RDWR);
        ::close (connection);
    }

    Handler handler;
    int listener = -1;
    int port = 0;
    std::atomic<bool> running{ true };
    std::thread thread;
    std::vector<int> silentConnections;
    mutable std::mutex mutex;
    std::vector<std::string> paths;
};
} // namespace murkwell::test
