#pragma once

#include "Utilities/Exceptions/TypeName.h"

#include <sstream>
#include <stdexcept>
#include <string>

namespace Vandrel::Utilities::Tools
{

// Converts value to Target through a string stream: written with the stream's default formatting, read
// back with its formatted input (for std::string the first word). Whatever follows the part read is
// ignored. Throws std::invalid_argument when nothing of the Target can be read.
template <class Target, class Source> Target lexical_cast(const Source& value)
{
    std::stringstream stream(std::ios::in | std::ios::out);
    stream << value;
    Target result{};
    stream >> result;
    if (stream.fail())
    {
        std::ostringstream written;
        written << value;
        throw std::invalid_argument("lexical_cast(): fail to convert '" + written.str() + "' from " +
                                    Exceptions::TypeName<Source>() + " to " + Exceptions::TypeName<Target>());
    }
    return result;
}

} // namespace Vandrel::Utilities::Tools
