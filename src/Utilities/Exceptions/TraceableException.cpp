/*
 * Holds the switch for verbose what() texts and writes traces and causes to a stream. A Cause
 * copies the causing exception's type, message and, for in-house ones, its trace; PrintTrace
 * writes the exception's own entries and then that cause.
 */
#include "Utilities/Exceptions/TraceableException.h"

#include "Utilities/Exceptions/TypeName.h"

#include <ostream>

namespace Vandrel::Utilities::Exceptions
{

namespace
{
// Shared by every exception of the program; starts false.
bool verboseWhat = false;
}

void SetVerboseWhat(bool verbose)
{
    verboseWhat = verbose;
}

bool IsVerboseWhat()
{
    return verboseWhat;
}

Cause::Cause(const std::exception& causing) : type(&typeid(causing)), message(causing.what()), empty(false)
{
    // Only in-house exceptions carry a trace; for any other the trace stays empty.
    if (const auto* traceable = dynamic_cast<const TraceableException*>(&causing))
        trace = traceable->GetTrace();
}

void Cause::Print(std::ostream& stream) const
{
    stream << "\ncaused by: " << (type != nullptr ? TypeName(*type) : std::string()) << ": " << message
           << "\n";
    for (const std::string& entry : trace)
    {
        if (!entry.empty())
            stream << "\t" << entry << "\n";
    }
}

void TraceableExceptionAdapter::PrintTrace(std::ostream& stream) const
{
    const Trace& entries = GetTrace();
    if (!entries.empty())
    {
        if (!entries.front().empty())
            stream << "\t" << entries.front();
        // The first entry goes without a leading line feed and each later one after one; empty
        // entries are skipped.
        for (auto entry = entries.begin() + 1; entry != entries.end(); ++entry)
        {
            if (!entry->empty())
                stream << "\n\t" << *entry;
        }
    }
    if (!GetCause().IsEmpty())
        GetCause().Print(stream);
}

} // namespace Vandrel::Utilities::Exceptions
