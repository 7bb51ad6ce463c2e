#pragma once
// The machine a test of the Linux build runs on, simulated over the bench, and a shared library of the
// system loaded as a program outside it loads one: by its path, its functions by name.

#include "../temporary_machine.h"

#include <dlfcn.h>

#include <string>

namespace vistra::testing
{

using TestMachine = TemporaryMachine;

class LoadedLibrary
{
public:
    explicit LoadedLibrary(const char* path) : handle(dlopen(path, RTLD_NOW | RTLD_LOCAL))
    {
        if (handle == nullptr)
            error = dlerror();
    }
    ~LoadedLibrary()
    {
        if (handle != nullptr)
            dlclose(handle);
    }
    LoadedLibrary(const LoadedLibrary&) = delete;
    LoadedLibrary& operator=(const LoadedLibrary&) = delete;

    bool loaded() const { return handle != nullptr; }
    // Why loading failed.
    const std::string& failure() const { return error; }

    template <typename Signature> Signature* function(const char* name) const
    {
        return reinterpret_cast<Signature*>(dlsym(handle, name));
    }

private:
    void* handle;
    std::string error;
};

} // namespace vistra::testing
