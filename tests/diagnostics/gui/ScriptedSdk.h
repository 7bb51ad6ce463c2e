#pragma once
// A scripted SDK library for window tests: each call answers from the script below and is written to
// the call list, so a test sets exactly what the instrument says and sees exactly what the window asked.

#include <array>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

struct ScriptedSdk
{
    int deviceConnected = 0; // checkDeviceConnected's answer
    int tableStatus = 2;     // getTableStatus's answer: 2 = instrument connected directly
    std::string serialNumber = "100234";
    bool reflectanceRefused = false; // setOption("MeasurementMode", "SingleReflectance") refused
    bool keyPending = false;         // a press not yet reported by checkKeyPressed
    int calibrateResult = 0;
    int triggerResult = 0;
    int spectrumResult = 0;
    std::deque<int> homeResults; // tableMoveHome's answers, one per call; 0 once they run out
    int storeResult = 0;
    std::array<float, 36> spectrum{};          // what the next measurement yields
    std::array<float, 36> lastSpectrum{};      // the last measurement
    std::vector<std::array<float, 36>> stored; // every tableStoreWhiteBase call's values

    std::map<std::string, std::string> options;
    std::vector<std::string> calls; // one entry per call: the name, for options "name key[=value]"
    // Runs once, when the named call is made (before it answers): the user's hands during a call.
    std::string handsDuring;
    std::function<void(ScriptedSdk&)> hands;

    void press() { keyPending = true; }
    int count(const std::string& call) const;
};

// The script the library's functions answer from; a fresh one for every test.
ScriptedSdk& scriptedSdk();
void resetScriptedSdk();
