/*
 * Replaces the instrument facade's constructor, destructor and three operations with versions that
 * record each call as text in calls() and answer from a shared Script. Construction counts
 * openings and throws IOException once the scripted opening number is reached. MeasureRequest
 * hands out queued answers in order and throws TimeoutException when none is left. WriteEEPROM
 * keeps its data in written() before it may fail. reset() clears the script, the recorded calls,
 * the written data and the opening count together.
 */
#include "fake_tarnel.h"

#include "DeviceDriver/k7/LowLevel/TarnelFunctionality.h"
#include "Utilities/Exceptions/Exceptions.h"
#include "Utilities/Exceptions/TraceGuard.h"

#include <algorithm>

namespace fake_tarnel
{

namespace
{
// Counts openings across all facade objects; only reset() sets it back to zero.
unsigned openings = 0;
}

Script& script()
{
    static Script current;
    return current;
}

std::vector<std::string>& calls()
{
    static std::vector<std::string> recorded;
    return recorded;
}

std::vector<std::uint8_t>& written()
{
    static std::vector<std::uint8_t> data;
    return data;
}

void reset()
{
    script() = Script{};
    calls().clear();
    written().clear();
    openings = 0;
}

Answer answerOf(std::uint16_t word)
{
    Answer answer{};
    // Each pair of bytes holds the word high byte first: answerOf(294) repeats the bytes 1 and 38
    // across all 256 bytes.
    for (std::size_t i = 0; i < answer.size(); i += 2)
    {
        answer[i] = static_cast<std::uint8_t>(word >> 8);
        answer[i + 1] = static_cast<std::uint8_t>(word & 0xFF);
    }
    return answer;
}

} // namespace fake_tarnel

namespace Vandrel::DeviceDriver::k7::LowLevel
{

TarnelFunctionality::TarnelFunctionality(Generic::EventListener*, int deviceIndex)
{
    ++fake_tarnel::openings;
    const auto& failsFrom = fake_tarnel::script().openFailsFrom;
    // The count rises before the check, so with openFailsFrom = 2 the first opening succeeds and
    // the second and later ones throw. A failed opening records no "open", and since its
    // constructor throws, no "close" either.
    if (failsFrom && fake_tarnel::openings >= *failsFrom)
        VANDREL_THROW(IOException, "No devices connected");
    fake_tarnel::calls().push_back("open(" + std::to_string(deviceIndex) + ")");
}

TarnelFunctionality::~TarnelFunctionality()
{
    fake_tarnel::calls().push_back("close");
}

void TarnelFunctionality::SetMeasureParameters(std::uint16_t first, std::uint16_t second, std::uint16_t third,
                                               std::uint8_t fourth)
{
    fake_tarnel::calls().push_back("SetMeasureParameters(" + std::to_string(first) + ", " +
                                   std::to_string(second) + ", " + std::to_string(third) + ", " +
                                   std::to_string(fourth) + ")");
}

void TarnelFunctionality::MeasureRequest(std::uint8_t* buffer, int length, int timeoutSeconds)
{
    fake_tarnel::calls().push_back("MeasureRequest(" + std::to_string(length) + ", " +
                                   std::to_string(timeoutSeconds) + ")");
    auto& answers = fake_tarnel::script().answers;
    if (answers.empty())
        VANDREL_THROW(TimeoutException, "no answer to the measurement request");
    // Copies at most length bytes, so any part of a longer buffer past 256 bytes is left
    // untouched; the answer is dropped from the queue only after the copy.
    std::copy_n(answers.front().begin(), std::min<std::size_t>(answers.front().size(), length), buffer);
    answers.pop_front();
}

void TarnelFunctionality::WriteEEPROM(std::uint32_t address, const std::vector<std::uint8_t>& data)
{
    fake_tarnel::calls().push_back("WriteEEPROM(" + std::to_string(address) + ", " +
                                   std::to_string(data.size()) + ")");
    // The data is stored before the failure check, so a scripted failure still leaves it readable
    // through written().
    fake_tarnel::written() = data;
    if (fake_tarnel::script().writeFails)
        VANDREL_THROW(IOException, "the instrument stopped answering");
}

} // namespace Vandrel::DeviceDriver::k7::LowLevel
