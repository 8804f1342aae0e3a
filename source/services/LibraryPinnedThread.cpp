#include "LibraryPinnedThread.h"

#include <memory>
#include <utility>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#include <pthread.h>
#endif

namespace murkwell
{
namespace
{
using Task = std::function<void()>;

#if defined(_WIN32)
// The reference is given back by FreeLibraryAndExitThread, which ends the thread in
// the system's code: the library may go at that moment without anything returning
// into it. Nothing here waits, so nothing runs under the loader lock.
struct Started
{
    Task task;
    HMODULE library;
};

DWORD WINAPI runThenLetGo (LPVOID parameter)
{
    HMODULE library;
    {
        std::unique_ptr<Started> started (static_cast<Started*> (parameter));
        library = started->library;
        started->task();
    }
    FreeLibraryAndExitThread (library, 0);
}

bool start (Task task)
{
    HMODULE library = nullptr;

    if (! GetModuleHandleExW (GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                              reinterpret_cast<LPCWSTR> (&startThreadKeepingLibraryLoaded), &library))
        return false;

    auto started = std::make_unique<Started> (Started{ std::move (task), library });
    const HANDLE thread = CreateThread (nullptr, 0, runThenLetGo, started.get(), 0, nullptr);

    if (thread == nullptr)
    {
        FreeLibrary (library);
        return false;
    }

    started.release();
    CloseHandle (thread);
    return true;
}
#else
// The reference is a second dlopen of the library, given back by dlclose run as the
// thread's last thread-specific-data destructor: by then the thread has returned
// from the library's code into the system's, so the library may go at that moment.
// (Linked into a program rather than loaded as a library, there is nothing to hold.)
pthread_key_t libraryReferenceKey;

struct ReferenceKey
{
    ReferenceKey()
    {
        created = pthread_key_create (&libraryReferenceKey, [] (void* handle) { dlclose (handle); }) == 0;
    }

    // Runs only when the library is unloaded, which no running thread of it allows,
    // or when the process ends.
    ~ReferenceKey()
    {
        if (created)
            pthread_key_delete (libraryReferenceKey);
    }

    bool created = false;
};

void* libraryReference()
{
    Dl_info info{};

    if (dladdr (reinterpret_cast<void*> (&startThreadKeepingLibraryLoaded), &info) == 0 || info.dli_fname == nullptr)
        return nullptr;

    return dlopen (info.dli_fname, RTLD_LAZY | RTLD_NOLOAD);
}

struct Started
{
    Task task;
    void* library;
};

void* runThenLetGo (void* parameter)
{
    std::unique_ptr<Started> started (static_cast<Started*> (parameter));

    if (started->library != nullptr)
        pthread_setspecific (libraryReferenceKey, started->library);

    started->task();
    return nullptr;
}

bool start (Task task)
{
    static ReferenceKey key;

    if (! key.created)
        return false;

    auto started = std::make_unique<Started> (Started{ std::move (task), libraryReference() });
    pthread_t thread;

    if (pthread_create (&thread, nullptr, runThenLetGo, started.get()) != 0)
    {
        if (started->library != nullptr)
            dlclose (started->library);
        return false;
    }

    started.release();
    pthread_detach (thread);
    return true;
}
#endif
} // namespace

bool startThreadKeepingLibraryLoaded (Task task)
{
    return start (std::move (task));
}
} // namespace murkwell
