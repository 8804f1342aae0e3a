#pragma once

#include <functional>

namespace murkwell
{
// Runs `task` on a new thread that nobody waits for. The thread holds a reference to
// the library this code is part of until it has left the library's code, so a host
// can unload the library at any time without waiting: the code stays mapped until
// the thread is done with it, and goes then. Returns false, without running the
// task, when the system refuses a new thread.
bool startThreadKeepingLibraryLoaded (std::function<void()> task);
} // namespace murkwell
