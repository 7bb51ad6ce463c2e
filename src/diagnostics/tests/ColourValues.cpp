#include "ColourValues.h"

#include <VistraTrax.h>

int readColourValues(ColourTriple& values)
{
    float sdkValues[3] = {0.0f, 0.0f, 0.0f};
    const int status = getColorValues(sdkValues, 0);
    for (std::size_t k = 0; k < values.size(); ++k)
        values[k] = sdkValues[k];
    return status;
}
