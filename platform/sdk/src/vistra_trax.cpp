// The SDK library: the 14 operations with C linkage over the bench's instruments. Each call is written
// to the call log as one line: the operation, its arguments and its result (and what it filled in).

#include "VistraTrax.h"

#include "bench/call_log.h"
#include "bench/sdk.h"

#include <sstream>
#include <string>

namespace
{

namespace sdk = vistra::bench::sdk;

// Six significant digits: 0.1234567 logs as 0.123457 and 1234567 as 1.23457e+06.
std::string number(double value)
{
    std::ostringstream text;
    text.precision(6);
    text << value;
    return text.str();
}

// "{v0, v1, ...}" of count floats, or null.
std::string list(const float* values, int count)
{
    if (values == nullptr)
        return "null";
    std::string text = "{";
    // The separator goes before each value but the first, giving e.g. {1, 2.5}.
    for (int index = 0; index < count; ++index)
        text += (index == 0 ? "" : ", ") + number(values[index]);
    return text + "}";
}

// The filled text is added only when the result is 0 and the text is non-empty, so a failed call
// logs like "getSpectrum(0) = 3" whatever the buffer holds.
int logged(const std::string& call, int result, const std::string& filled = "")
{
    vistra::bench::writeLogLine("sdk", call + " = " + std::to_string(result) +
                                           (result == 0 && !filled.empty() ? " -> " + filled : ""));
    return result;
}

} // namespace

extern "C"
{

    int calibrate()
    {
        return logged("calibrate()", sdk::calibrate());
    }

    int triggerMeasurement()
    {
        return logged("triggerMeasurement()", sdk::triggerMeasurement());
    }

    int getSpectrum(float* values, int index)
    {
        // The SDK call runs first so list formats the values it filled in; they are formatted even
        // on failure but logged only on success.
        const int result = sdk::getSpectrum(values, index);
        return logged("getSpectrum(" + std::to_string(index) + ")", result, list(values, 36));
    }

    int getColorValues(float* values, int index)
    {
        const int result = sdk::getColorValues(values, index);
        return logged("getColorValues(" + std::to_string(index) + ")", result, list(values, 3));
    }

    int setOption(const char* key, const char* value)
    {
        using vistra::bench::quoted;
        return logged("setOption(" + quoted(key) + ", " + quoted(value) + ")", sdk::setOption(key, value));
    }

    const char* getOption(const char* key)
    {
        // The text stays valid until the next call on this thread.
        thread_local std::string value;
        // Assigning replaces the thread's buffer, so a pointer from this thread's previous call no
        // longer shows its old text.
        value = sdk::getOption(key);
        // Logged directly rather than through logged, since the result is text, not a status.
        vistra::bench::writeLogLine("sdk", "getOption(" + vistra::bench::quoted(key) +
                                               ") = " + vistra::bench::quoted(value.c_str()));
        return value.c_str();
    }

    int checkKeyPressed()
    {
        return logged("checkKeyPressed()", sdk::checkKeyPressed());
    }

    int checkDeviceConnected()
    {
        return logged("checkDeviceConnected()", sdk::checkDeviceConnected());
    }

    int tableGetPosition(float* x, float* y)
    {
        const int result = sdk::tableGetPosition(x, y);
        // The position is logged only when both pointers are non-null and the call returned 0.
        return logged("tableGetPosition()", result,
                      x != nullptr && y != nullptr ? "{" + number(*x) + ", " + number(*y) + "}" : "");
    }

    int tableMoveTo(float x, float y)
    {
        return logged("tableMoveTo(" + number(x) + ", " + number(y) + ")", sdk::tableMoveTo(x, y));
    }

    int tableMoveHome()
    {
        return logged("tableMoveHome()", sdk::tableMoveHome());
    }

    int tableScanLine(float x1, float y1, float x2, float y2)
    {
        return logged("tableScanLine(" + number(x1) + ", " + number(y1) + ", " + number(x2) + ", " +
                          number(y2) + ")",
                      sdk::tableScanLine(x1, y1, x2, y2));
    }

    int getTableStatus()
    {
        return logged("getTableStatus()", sdk::getTableStatus());
    }

    int tableStoreWhiteBase(const float* values)
    {
        // The 36 input values are logged as arguments, before the call's result.
        return logged("tableStoreWhiteBase(" + list(values, 36) + ")", sdk::tableStoreWhiteBase(values));
    }

} // extern "C"
