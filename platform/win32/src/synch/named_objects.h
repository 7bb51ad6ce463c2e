#pragma once
// The names of events, mutexes and semaphores in this process. A name belongs to one object of one
// kind at a time, as long as any handle or owner keeps that object alive.

#include "handle/kernel_object.h"

#include <functional>
#include <memory>
#include <string>

namespace vistra::win32
{

struct NamedCreation
{
    std::shared_ptr<KernelObject> object; // null on failure
    bool existed = false;                 // the name named a living object already
    DWORD error = ERROR_SUCCESS;
};

// The object named `name` if it lives (ERROR_INVALID_HANDLE when it is of another kind than `isKind`
// accepts), otherwise the one `create` makes, which then holds the name. `create` runs under the
// names' own lock and may fail (null object, error set).
NamedCreation findOrCreateNamed(const std::string& name,
                                const std::function<bool(const KernelObject&)>& isKind,
                                const std::function<NamedCreation()>& create);

// An object of kind `Object`: the one `create` makes when `name` is null, otherwise the one
// findOrCreateNamed finds or makes.
template <class Object> NamedCreation findOrCreate(LPCSTR name, const std::function<NamedCreation()>& create)
{
    if (name == nullptr)
        return create();
    return findOrCreateNamed(
        name, [](const KernelObject& object) { return dynamic_cast<const Object*>(&object) != nullptr; },
        create);
}

// A new handle to the created object, the last error ERROR_ALREADY_EXISTS when its name named it already
// and ERROR_SUCCESS otherwise; null, with the creation's error, when the creation failed.
HANDLE handleToCreated(const NamedCreation& created);

} // namespace vistra::win32
