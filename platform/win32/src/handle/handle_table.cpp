#include "handle/handle_table.h"

#include "thread/thread_object.h"

#include <mutex>
#include <unordered_map>

namespace vistra::win32
{
namespace
{

// Pseudo handles, as Windows hands them out.
const HANDLE currentProcessHandle = reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(-1));
const HANDLE currentThreadHandle = reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(-2));

struct HandleTable
{
    std::mutex mutex;
    std::unordered_map<std::uintptr_t, std::shared_ptr<KernelObject>> objects;
    std::uintptr_t lastValue = 0;
};

// Never destroyed: threads may close handles while the process ends.
HandleTable& table()
{
    static auto* instance = new HandleTable;
    return *instance;
}

} // namespace

HANDLE insertHandle(std::shared_ptr<KernelObject> object)
{
    auto& handles = table();
    std::lock_guard lock(handles.mutex);
    handles.lastValue += 4; // Windows' handle values are multiples of four
    handles.objects.emplace(handles.lastValue, std::move(object));
    return reinterpret_cast<HANDLE>(handles.lastValue);
}

std::shared_ptr<KernelObject> lookupHandle(HANDLE handle)
{
    if (handle == currentThreadHandle)
        return currentThread();
    auto& handles = table();
    std::lock_guard lock(handles.mutex);
    const auto found = handles.objects.find(reinterpret_cast<std::uintptr_t>(handle));
    return found == handles.objects.end() ? nullptr : found->second;
}

std::shared_ptr<KernelObject> removeHandle(HANDLE handle)
{
    auto& handles = table();
    std::lock_guard lock(handles.mutex);
    const auto found = handles.objects.find(reinterpret_cast<std::uintptr_t>(handle));
    if (found == handles.objects.end())
        return nullptr;
    auto object = std::move(found->second);
    handles.objects.erase(found);
    return object;
}

} // namespace vistra::win32

extern "C" BOOL WINAPI CloseHandle(HANDLE hObject)
{
    using namespace vistra::win32;
    if (hObject == currentProcessHandle || hObject == currentThreadHandle)
        return TRUE; // closing a pseudo handle has no effect
    // The object may die here; it does so after the table's lock is released.
    if (removeHandle(hObject) == nullptr)
    {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}
