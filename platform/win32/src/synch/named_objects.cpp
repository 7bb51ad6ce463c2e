/*
 * Keeps one table for the whole process that maps names to weak references to kernel objects,
 * guarded by its own mutex. findOrCreateNamed returns the living object of a name, or lets the
 * caller's factory make one and registers it. handleToCreated turns that result into a handle and
 * the last error.
 */
#include "synch/named_objects.h"

#include "handle/handle_table.h"

#include <map>
#include <mutex>

namespace vistra::win32
{
namespace
{

struct Names
{
    std::mutex mutex;
    std::map<std::string, std::weak_ptr<KernelObject>> objects;
};

Names& names()
{
    // Allocated once and never freed, so the table is not destroyed when the process exits.
    static auto* instance = new Names;
    return *instance;
}

} // namespace

NamedCreation findOrCreateNamed(const std::string& name,
                                const std::function<bool(const KernelObject&)>& isKind,
                                const std::function<NamedCreation()>& create)
{
    auto& table = names();
    std::lock_guard lock(table.mutex);
    // Expired entries are dropped on every call, so a name whose object has died can then hold an
    // object of another kind.
    std::erase_if(table.objects, [](const auto& entry) { return entry.second.expired(); });

    const auto found = table.objects.find(name);
    if (found != table.objects.end())
    {
        auto object = found->second.lock();
        if (object != nullptr)
        {
            if (!isKind(*object))
                return {nullptr, false, ERROR_INVALID_HANDLE};
            return {std::move(object), true, ERROR_SUCCESS};
        }
    }
    auto created = create();
    // A failed creation leaves the name free for the next caller.
    if (created.object != nullptr)
        table.objects[name] = created.object;
    return created;
}

HANDLE handleToCreated(const NamedCreation& created)
{
    if (created.object == nullptr)
    {
        SetLastError(created.error);
        return nullptr;
    }
    const HANDLE handle = insertHandle(created.object);
    SetLastError(created.existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return handle;
}

} // namespace vistra::win32
