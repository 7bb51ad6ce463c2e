// The modules the system loads or looks into by name. Their functions live in this library; a module
// exports exactly the names of its list (kernel32's IsWow64Process only on a 64-bit machine).

#include <windows.h>

#include <bench/bench.h>

#include "vistra/win32_testing.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <dlfcn.h>
#include <mutex>
#include <string>
#include <vector>

namespace
{

struct Module
{
    std::string name;                 // lower case, with extension
    std::vector<std::string> exports; // the names GetProcAddress finds
    bool alwaysLoaded;                // part of every process
    int loads = 0;                    // LoadLibraryA calls not yet matched by FreeLibrary
};

struct Modules
{
    std::mutex mutex;
    Module program{"", {}, true};
    std::array<Module, 2> libraries{
        Module{"kernel32.dll", {"IsWow64Process"}, true},
        Module{"setupapi.dll",
               {"SetupDiGetClassDevsA", "SetupDiEnumDeviceInterfaces", "SetupDiGetDeviceInterfaceDetailA",
                "SetupDiDestroyDeviceInfoList"},
               false}};
};

Modules& modules()
{
    static auto* instance = new Modules;
    return *instance;
}

// "C:\WINDOWS\system32\KERNEL32" -> "kernel32.dll": the file name in lower case, ".dll" added when it
// has no extension (a trailing dot means none).
std::string canonicalName(const std::string& given)
{
    std::string name = given.substr(given.find_last_of("\\/") + 1);
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
    if (!name.empty() && name.back() == '.')
        name.pop_back();
    else if (name.find('.') == std::string::npos)
        name += ".dll";
    return name;
}

Module* findByName(Modules& all, const std::string& given)
{
    const std::string name = canonicalName(given);
    for (auto& module : all.libraries)
        if (module.name == name)
            return &module;
    return nullptr;
}

Module* findByHandle(Modules& all, HMODULE handle)
{
    if (handle == &all.program)
        return &all.program;
    for (auto& module : all.libraries)
        if (handle == &module)
            return &module;
    return nullptr;
}

bool isLoaded(const Module& module)
{
    return module.alwaysLoaded || module.loads > 0;
}

// A function of this library by its C name.
FARPROC ownFunction(const std::string& name)
{
    static void* const self = []
    {
        Dl_info info{};
        dladdr(reinterpret_cast<void*>(&GetProcAddress), &info);
        return dlopen(info.dli_fname, RTLD_LAZY | RTLD_NOLOAD);
    }();
    void* const symbol = self == nullptr ? nullptr : dlsym(self, name.c_str());
    FARPROC function = nullptr;
    static_assert(sizeof function == sizeof symbol);
    std::memcpy(&function, &symbol, sizeof function);
    return function;
}

} // namespace

namespace vistra::win32::testing
{

int moduleLoadCount(const std::string& moduleName)
{
    auto& all = modules();
    std::lock_guard lock(all.mutex);
    const Module* module = findByName(all, moduleName);
    return module == nullptr ? 0 : module->loads;
}

} // namespace vistra::win32::testing

extern "C" HMODULE WINAPI GetModuleHandleA(LPCSTR lpModuleName)
{
    auto& all = modules();
    std::lock_guard lock(all.mutex);
    if (lpModuleName == nullptr)
        return &all.program;
    Module* module = findByName(all, lpModuleName);
    if (module == nullptr || !isLoaded(*module))
    {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    return module;
}

extern "C" HMODULE WINAPI LoadLibraryA(LPCSTR lpLibFileName)
{
    auto& all = modules();
    std::lock_guard lock(all.mutex);
    Module* module = lpLibFileName == nullptr ? nullptr : findByName(all, lpLibFileName);
    if (module == nullptr)
    {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    ++module->loads;
    return module;
}

extern "C" BOOL WINAPI FreeLibrary(HMODULE hLibModule)
{
    auto& all = modules();
    std::lock_guard lock(all.mutex);
    Module* module = findByHandle(all, hLibModule);
    if (module == nullptr || !isLoaded(*module))
    {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return FALSE;
    }
    if (module->loads > 0)
        --module->loads;
    return TRUE;
}

extern "C" FARPROC WINAPI GetProcAddress(HMODULE hModule, LPCSTR lpProcName)
{
    auto& all = modules();
    std::unique_lock lock(all.mutex);
    const Module* module = findByHandle(all, hModule);
    if (module == nullptr || !isLoaded(*module))
    {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    // Names only: a value below 0x10000 would be an ordinal, which none of these modules offers.
    if (reinterpret_cast<ULONG_PTR>(lpProcName) < 0x10000)
    {
        SetLastError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    const std::string name = lpProcName;
    bool exported = std::find(module->exports.begin(), module->exports.end(), name) != module->exports.end();
    lock.unlock();
    if (exported && name == "IsWow64Process")
        exported = vistra::bench::windows().wow64;
    const FARPROC function = exported ? ownFunction(name) : nullptr;
    if (function == nullptr)
        SetLastError(ERROR_PROC_NOT_FOUND);
    return function;
}
