#include "DeviceContext.h"

#include <VistraTrax.h>

DeviceContext::DeviceContext()
{
    // The SDK library releases the instrument; whether it had it does not matter.
    setOption("Reset", "All");
}
