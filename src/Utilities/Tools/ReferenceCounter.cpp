/*
 * Grows a holder count and refuses to wrap past its maximum.
 */
#include "Utilities/Tools/ReferenceCounter.h"

#include "Utilities/Exceptions/TraceGuard.h"

#include <limits>

namespace Vandrel::Utilities::Tools
{

using namespace Vandrel::Utilities::Exceptions;

ReferenceCounter::Count ReferenceCounter::Increment()
{
    // Without this check, 65535 + 1 would wrap the uint16_t count back to 0.
    VANDREL_TRACED_BEGIN
    if (count == std::numeric_limits<Count>::max())
        VANDREL_THROW(OverflowException, "too many holders of one object");
    return ++count;
    VANDREL_TRACED_END
}

} // namespace Vandrel::Utilities::Tools
