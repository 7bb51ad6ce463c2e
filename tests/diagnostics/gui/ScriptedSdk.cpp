/*
 * Provides the SDK's C functions, all answering from one file-scope script that tests reach
 * through scriptedSdk(). Every function first calls record. record runs the one-shot "hands"
 * callback when its call name matches handsDuring, then appends the name to calls. Results come
 * from the script's fields. getColorValues and the table functions other than homing, status and
 * white-base storage always return 1. resetScriptedSdk replaces the whole script, queued answers
 * and call list included.
 */
#include "ScriptedSdk.h"

#include "VistraTrax.h"

#include <algorithm>

namespace
{
// There is one script for the process, so leftover fields carry into the next test unless
// resetScriptedSdk is called.
ScriptedSdk script;
// getOption returns a pointer into this string, which stays valid only until the next getOption
// call.
std::string optionText;

void record(std::string call)
{
    if (script.hands && call == script.handsDuring)
    {
        // The callback is taken out and cleared before it runs. If it makes SDK calls that come
        // back through record, it cannot fire again.
        auto hands = std::move(script.hands);
        script.hands = nullptr;
        hands(script);
    }
    // The call is appended after the hands ran, so any calls the hands make are listed before it.
    script.calls.push_back(std::move(call));
}
} // namespace

int ScriptedSdk::count(const std::string& call) const
{
    // Entries must match exactly, so for options the whole "setOption key=value" text is needed.
    return static_cast<int>(std::count(calls.begin(), calls.end(), call));
}

ScriptedSdk& scriptedSdk()
{
    return script;
}

void resetScriptedSdk()
{
    script = ScriptedSdk{};
}

extern "C"
{

    int calibrate()
    {
        record("calibrate");
        return script.calibrateResult;
    }

    int triggerMeasurement()
    {
        record("triggerMeasurement");
        // Only a successful trigger latches the scripted spectrum. A failed one leaves the
        // previous measurement for getSpectrum.
        if (script.triggerResult == 0)
            script.lastSpectrum = script.spectrum;
        return script.triggerResult;
    }

    int getSpectrum(float* values, int index)
    {
        record("getSpectrum");
        // A scripted error wins. Otherwise any index other than 0 answers 1; for example,
        // spectrumResult 0 with index 1 gives 1.
        if (script.spectrumResult != 0 || index != 0)
            return script.spectrumResult != 0 ? script.spectrumResult : 1;
        // Writes 36 floats, so the caller's buffer must hold that many.
        std::copy(script.lastSpectrum.begin(), script.lastSpectrum.end(), values);
        return 0;
    }

    int getColorValues(float*, int)
    {
        record("getColorValues");
        return 1;
    }

    int setOption(const char* key, const char* value)
    {
        const std::string name(key);
        record("setOption " + name + "=" + value);
        // A refused mode is not stored, so a later getOption still returns the earlier value.
        if (name == "MeasurementMode" && std::string(value) == "SingleReflectance" &&
            script.reflectanceRefused)
            return 1;
        script.options[name] = value;
        return 0;
    }

    const char* getOption(const char* key)
    {
        const std::string name(key);
        record("getOption " + name);
        // The serial number always comes from its own field, even after a setOption for that key.
        // Unknown keys read as an empty string.
        if (name == "SerialNumber")
            optionText = script.serialNumber;
        else
        {
            const auto found = script.options.find(name);
            optionText = found == script.options.end() ? std::string() : found->second;
        }
        return optionText.c_str();
    }

    int checkKeyPressed()
    {
        record("checkKeyPressed");
        // A press is reported once: 0 the first time, then 4 until press() is called again.
        const bool pressed = script.keyPending;
        script.keyPending = false;
        return pressed ? 0 : 4;
    }

    int checkDeviceConnected()
    {
        record("checkDeviceConnected");
        return script.deviceConnected;
    }

    int tableGetPosition(float*, float*)
    {
        record("tableGetPosition");
        return 1;
    }

    int tableMoveTo(float, float)
    {
        record("tableMoveTo");
        return 1;
    }

    int tableMoveHome()
    {
        record("tableMoveHome");
        // When the scripted answers run out, homing succeeds.
        if (script.homeResults.empty())
            return 0;
        const int result = script.homeResults.front();
        script.homeResults.pop_front();
        return result;
    }

    int tableScanLine(float, float, float, float)
    {
        record("tableScanLine");
        return 1;
    }

    int getTableStatus()
    {
        record("getTableStatus");
        return script.tableStatus;
    }

    int tableStoreWhiteBase(const float* values)
    {
        record("tableStoreWhiteBase");
        // Reads exactly 36 floats from the caller and keeps a copy for the test to inspect.
        std::array<float, 36> copy{};
        std::copy(values, values + copy.size(), copy.begin());
        script.stored.push_back(copy);
        return script.storeResult;
    }

} // extern "C"
