#pragma once
// The process's one table of handles. A handle names a KernelObject; the object lives as long as a
// handle or an owner (a thread owning a mutex, a running thread) holds it.

#include "handle/kernel_object.h"

#include <memory>

namespace vistra::win32
{

// Enters the object and returns its new handle. Handle values are never reused, so a closed handle
// stays invalid.
HANDLE insertHandle(std::shared_ptr<KernelObject> object);

// The object a handle names, or null when it names none. GetCurrentThread()'s pseudo handle names the
// calling thread.
std::shared_ptr<KernelObject> lookupHandle(HANDLE handle);

template <class Object> std::shared_ptr<Object> lookupHandleAs(HANDLE handle)
{
    return std::dynamic_pointer_cast<Object>(lookupHandle(handle));
}

// Takes the handle out of the table and hands back its object (null when it was no handle).
std::shared_ptr<KernelObject> removeHandle(HANDLE handle);

} // namespace vistra::win32
