#pragma once
// The machine a test of the Windows build runs on, Windows itself (or Wine's prefix), and a DLL of the
// system loaded as a program outside it loads one: by its name, its functions by name.

#include "../windows_machine.h"

#include <windows.h>

#include <string>

namespace vistra::testing
{

using TestMachine = WindowsMachine;

class LoadedLibrary
{
public:
    explicit LoadedLibrary(const char* name) : handle(LoadLibraryA(name))
    {
        if (handle == nullptr)
            error = "error " + std::to_string(GetLastError());
    }
    ~LoadedLibrary()
    {
        if (handle != nullptr)
            FreeLibrary(handle);
    }
    LoadedLibrary(const LoadedLibrary&) = delete;
    LoadedLibrary& operator=(const LoadedLibrary&) = delete;

    bool loaded() const { return handle != nullptr; }
    // Why loading failed.
    const std::string& failure() const { return error; }

    template <typename Signature> Signature* function(const char* name) const
    {
        const FARPROC address = GetProcAddress(handle, name);
        return reinterpret_cast<Signature*>(reinterpret_cast<void (*)()>(address));
    }

private:
    HMODULE handle;
    std::string error;
};

} // namespace vistra::testing
