/*
 * Gives a readable name for a run-time type, demangled through the C++ ABI on GNU-compatible
 * compilers.
 */
#include "Utilities/Exceptions/TypeName.h"

#if defined(__GNUG__)
#include <cstdlib>
#include <cxxabi.h>
#include <memory>
#endif

namespace Vandrel::Utilities::Exceptions
{

std::string TypeName(const std::type_info& type)
{
#if defined(__GNUG__)
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> demangled(
        abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), std::free);
    // On a demangling failure, or on other compilers, the raw type_info name is returned;
    // unique_ptr frees the demangled buffer with std::free.
    if (status == 0 && demangled)
        return demangled.get();
#endif
    return type.name();
}

} // namespace Vandrel::Utilities::Exceptions
