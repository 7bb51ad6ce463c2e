/*
 * Implements the SDK's C entry points against one process-wide Script, so a test steers every
 * status and reading by filling script() before it runs a step, and calls reset() between cases.
 * Each entry point ignores its arguments and returns the status listed under its own name.
 * getColorValues also takes one queued triple, tableGetPosition reports the scripted coordinates,
 * and getOption answers from the options map.
 */
#include "fake_sdk.h"

#include <VistraTrax.h>

namespace fake_sdk
{

Script& script()
{
    // A function-local static, so every caller shares one Script and it is built on first use.
    static Script current;
    return current;
}

void reset()
{
    // Assigning a fresh Script clears statuses, options and queued colour values, and puts x and y
    // back to 0.
    script() = Script{};
}

namespace
{
// Any operation not listed returns 0, so an empty script makes every status call return 0.
int statusOf(const char* operation)
{
    const auto found = script().statuses.find(operation);
    return found == script().statuses.end() ? 0 : found->second;
}
} // namespace

} // namespace fake_sdk

using fake_sdk::script;
using fake_sdk::statusOf;

extern "C"
{

    int calibrate()
    {
        return statusOf("calibrate");
    }
    int triggerMeasurement()
    {
        return statusOf("triggerMeasurement");
    }
    int getSpectrum(float*, int)
    {
        return statusOf("getSpectrum");
    }

    int getColorValues(float* values, int)
    {
        // With the queue empty, values is left as the caller filled it and only the status comes
        // back; otherwise exactly three floats are written, whatever the length argument says.
        if (!script().colourValues.empty())
        {
            const auto next = script().colourValues.front();
            script().colourValues.pop_front();
            for (int k = 0; k < 3; ++k)
                values[k] = next[k];
        }
        return statusOf("getColorValues");
    }

    int setOption(const char*, const char*)
    {
        return statusOf("setOption");
    }

    const char* getOption(const char* key)
    {
        // Static, so the returned pointer stays valid after return; each call overwrites it, so a
        // pointer kept from an earlier call shows the newest answer.
        static std::string answer;
        const auto found = script().options.find(key);
        answer = found == script().options.end() ? std::string() : found->second;
        return answer.c_str();
    }

    int checkKeyPressed()
    {
        return statusOf("checkKeyPressed");
    }
    int checkDeviceConnected()
    {
        return statusOf("checkDeviceConnected");
    }

    int tableGetPosition(float* x, float* y)
    {
        *x = script().x;
        *y = script().y;
        // The coordinates are written even when a nonzero status is scripted.
        return statusOf("tableGetPosition");
    }

    int tableMoveTo(float, float)
    {
        return statusOf("tableMoveTo");
    }
    int tableMoveHome()
    {
        return statusOf("tableMoveHome");
    }
    int tableScanLine(float, float, float, float)
    {
        return statusOf("tableScanLine");
    }
    int getTableStatus()
    {
        return statusOf("getTableStatus");
    }
    int tableStoreWhiteBase(const float*)
    {
        return statusOf("tableStoreWhiteBase");
    }
}
