#pragma once

#include <string>
#include <typeinfo>

namespace Vandrel::Utilities::Exceptions
{

// The readable (demangled) name of a run-time type, as the compiler spells it.
std::string TypeName(const std::type_info& type);

template <class T> std::string TypeName()
{
    return TypeName(typeid(T));
}

} // namespace Vandrel::Utilities::Exceptions
