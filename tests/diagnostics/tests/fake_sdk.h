#pragma once
// A scripted SDK library for judging exact readings that no simulated instrument gives on purpose
// (boundary values, readings that are no number). Linked in place of the real SDK library.

#include <array>
#include <deque>
#include <map>
#include <string>

namespace fake_sdk
{

struct Script
{
    // Statuses of operations by name ("calibrate", "triggerMeasurement", "getColorValues",
    // "tableGetPosition", ...); 0 for operations not listed.
    std::map<std::string, int> statuses;
    // getOption answers; empty for keys not listed.
    std::map<std::string, std::string> options;
    // getColorValues answers, one per call.
    std::deque<std::array<float, 3>> colourValues;
    // tableGetPosition's answer.
    float x = 0.0f;
    float y = 0.0f;
};

// The script in force; tests fill it before running steps.
Script& script();
void reset();

} // namespace fake_sdk
