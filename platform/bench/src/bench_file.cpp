/*
 * Turns a bench file's JSON text into a BenchConfig, checking every key and value and reporting
 * the first problem as a BenchFileError that names the source and the JSON path of the bad value.
 * loadBenchFile reads the file, refusing one over the size bound, and passes its text to
 * parseBenchText, which parses JSON and hands each top-level key to a section parser. Every
 * section parser walks an object's items, builds a path text such as
 * "instruments"[2].lamp.intensity, and checks values through one shared Reader; any key it does
 * not know fails. Instruments start from their kind's defaults, so the file only overrides. USB
 * sections go to their own reader, whose errors are rethrown here with the bench file's name.
 */
#include "bench/bench_file.h"
#include "regular_file.h"
#include "usb_settings_reader.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>
#include <sstream>

namespace vistra::bench
{
namespace
{

using nlohmann::json;

// Bounds that keep the bench's arithmetic finite.
constexpr double maximumTimeScale = 1000.0;
// Upper bound for whiteLuminance (which must also be above 0) and blackLuminance (from 0).
constexpr double maximumLuminance = 1e6; // cd/m²
// Upper bound for gamma, which must also be above 0.
constexpr double maximumGamma = 10.0;

// 16 << 20 is 16,777,216 bytes, 16 MiB; a larger file fails before its contents are read.
constexpr std::uintmax_t largestBenchFile = 16u << 20; // bytes
// Well above the 127 devices a USB bus holds, so that the USB side's own limit stays testable.
constexpr std::size_t mostInstruments = 1000;

// Typed checks over JSON values. Each check either returns the value or throws through fail, so
// callers never see a bad value. All methods are const, so one Reader is passed by const reference
// through every parser.
class Reader
{
public:
    // The source name is the file path or whatever name the caller of parseBenchText gives, and
    // prefixes every message.
    explicit Reader(std::string sourceName) : source(std::move(sourceName)) {}

    const std::string& sourceName() const { return source; }

    // Always throws; [[noreturn]] lets callers such as choice, parseKind and loadBenchFile end on
    // a fail call without a return statement.
    [[noreturn]] void fail(const std::string& problem) const
    {
        throw BenchFileError("bench file " + source + ": " + problem);
    }

    // Returns the same value so a caller can check and iterate in one expression, as in
    // reader.object(section, where).items().
    const json& object(const json& value, const std::string& where) const
    {
        if (!value.is_object())
            fail(where + " must be an object");
        return value;
    }

    std::string string(const json& value, const std::string& where) const
    {
        if (!value.is_string())
            fail(where + " must be a text");
        return value.get<std::string>();
    }

    // nlohmann stores non-negative integer literals as unsigned, so 7 passes while -7, 7.0 and "7"
    // fail. The bound of 4294967295 keeps the cast to unsigned from losing bits.
    unsigned unsignedNumber(const json& value, const std::string& where) const
    {
        if (!value.is_number_unsigned())
            fail(where + " must be a whole number of at least 0");
        const auto number = value.get<std::uint64_t>();
        if (number > 0xFFFFFFFFu)
            fail(where + " is too large");
        return static_cast<unsigned>(number);
    }

    bool boolean(const json& value, const std::string& where) const
    {
        if (!value.is_boolean())
            fail(where + " must be true or false");
        return value.get<bool>();
    }

    // Any finite JSON number in (0, highest] passes, integer or not. With highest 1000
    // (timeScale): 0.25 and 1000 pass, 0 and 1000.5 fail.
    double positiveNumber(const json& value, const std::string& where, double highest) const
    {
        if (!value.is_number() || !std::isfinite(value.get<double>()) || value.get<double>() <= 0.0 ||
            value.get<double>() > highest)
        {
            std::ostringstream text;
            text << where << " must be a number greater than 0 and at most " << highest;
            fail(text.str());
        }
        return value.get<double>();
    }

    // The unsigned case is tested first because a positive literal is stored as unsigned and may
    // exceed the int64 range; 3000000000 is unsigned and above INT_MAX, so it fails, while -5 is a
    // signed integer in range and passes. Floats fail both branches, so 2.0 is refused.
    int integer(const json& value, const std::string& where) const
    {
        const bool inRange =
            value.is_number_unsigned()
                ? value.get<std::uint64_t>() <= static_cast<std::uint64_t>(std::numeric_limits<int>::max())
                : value.is_number_integer() && value.get<std::int64_t>() >= std::numeric_limits<int>::min() &&
                      value.get<std::int64_t>() <= std::numeric_limits<int>::max();
        if (!inRange)
            fail(where + " must be a whole number from " + std::to_string(std::numeric_limits<int>::min()) +
                 " to " + std::to_string(std::numeric_limits<int>::max()));
        return value.get<int>();
    }

    unsigned positiveWholeNumber(const json& value, const std::string& where) const
    {
        // Same checks as unsignedNumber, with 0 refused as well.
        const unsigned number = unsignedNumber(value, where);
        if (number == 0)
            fail(where + " must be greater than 0");
        return number;
    }

    // Range check on a finite number, inclusive at both ends. With whole set, the literal must be
    // an integer: 12 passes but 12.0 fails, since nlohmann stores the latter as a float.
    double number(const json& value, const std::string& where, double lowest, double highest,
                  bool whole = false) const
    {
        if (!value.is_number() || !std::isfinite(value.get<double>()) || value.get<double>() < lowest ||
            value.get<double>() > highest || (whole && !value.is_number_integer()))
        {
            std::ostringstream text;
            text << where << " must be a " << (whole ? "whole " : "") << "number from " << lowest << " to "
                 << highest;
            fail(text.str());
        }
        return value.get<double>();
    }

    // A reflectance factor for every wavelength, or one for all.
    Spectrum spectrum(const json& value, const std::string& where) const
    {
        if (value.is_number())
            return flatSpectrum(number(value, where, 0.0, 1.5));
        Spectrum values{};
        if (!value.is_array() || value.size() != values.size())
            fail(where + " must be a reflectance factor or an array of 36 of them (380 to 730 nm)");
        for (std::size_t index = 0; index < values.size(); ++index)
            values[index] = number(value[index], where + "[" + std::to_string(index) + "]", 0.0, 1.5);
        return values;
    }

    // Checks each name against the five known modes and keeps them in file order; an empty array
    // passes and repeated names are kept as given.
    std::vector<std::string> modes(const json& value, const std::string& where) const
    {
        static const std::vector<std::string> known{"SingleEmission", "SingleReflectance",
                                                    "ScanningReflectance", "SingleAmbientLight",
                                                    "ScanningAmbientLight"};
        if (!value.is_array())
            fail(where + " must be an array of mode names");
        std::vector<std::string> modes;
        for (std::size_t index = 0; index < value.size(); ++index)
        {
            const std::string mode = string(value[index], where + "[" + std::to_string(index) + "]");
            if (std::find(known.begin(), known.end(), mode) == known.end())
                fail(where + " \"" + mode +
                     "\" is not one of SingleEmission, SingleReflectance, ScanningReflectance, "
                     "SingleAmbientLight, ScanningAmbientLight");
            modes.push_back(mode);
        }
        return modes;
    }

    // Returns the value paired with the first name equal to the text. The list of names is
    // gathered during the scan only for the failure message, such as "is not one of onTable,
    // direct".
    template <typename Enum>
    Enum choice(const json& value, const std::string& where,
                std::initializer_list<std::pair<const char*, Enum>> choices) const
    {
        const std::string text = string(value, where);
        std::string names;
        for (const auto& [name, result] : choices)
        {
            if (text == name)
                return result;
            names += names.empty() ? name : std::string(", ") + name;
        }
        // fail throws, so control never reaches the end of a function that must return an Enum.
        fail(where + " \"" + text + "\" is not one of " + names);
    }

private:
    std::string source;
};

// Runs a reader of the USB side, naming the bench file in its problem.
template <typename Parse> auto usbSection(const Reader& reader, Parse parse) -> decltype(parse())
{
    try
    {
        return parse();
    }
    catch (const UsbSettingsError& error)
    {
        reader.fail(error.what());
    }
}

// Starts from WindowsSettings defaults and overrides only the keys present.
WindowsSettings parseWindows(const json& section, const Reader& reader)
{
    WindowsSettings settings;
    for (const auto& [key, value] : reader.object(section, "\"windows\"").items())
    {
        const std::string where = "\"windows\"." + key;
        if (key == "version")
        {
            settings.version = reader.string(value, where);
            // The pattern ensures digits on both sides of one '.', which majorVersion and
            // minorVersion rely on when they split the text with stoul; "5.1" passes, "5" and
            // "5.1.2600" fail.
            if (!std::regex_match(settings.version, std::regex("[0-9]{1,3}\\.[0-9]{1,3}")))
                reader.fail(where + " must read major.minor, such as \"5.1\"");
        }
        else if (key == "build")
            settings.build = reader.unsignedNumber(value, where);
        else if (key == "servicePack")
            settings.servicePack = reader.string(value, where);
        else if (key == "platformId")
            settings.platformId = reader.unsignedNumber(value, where);
        else if (key == "wow64")
            settings.wow64 = reader.boolean(value, where);
        else if (key == "timeScale")
            settings.timeScale = reader.positiveNumber(value, where, maximumTimeScale);
        else if (key == "root")
            settings.root = reader.string(value, where);
        else if (key == "registry")
            settings.registry = reader.string(value, where);
        else
            reader.fail("unknown key " + where);
    }
    return settings;
}

// The contains check comes first because indexing a const json with a missing key is not allowed.
InstrumentKind parseKind(const json& entry, const std::string& where, const Reader& reader)
{
    if (!entry.contains("kind"))
        reader.fail(where + " has no \"kind\"");
    const std::string kind = reader.string(entry["kind"], where + ".kind");
    if (kind == "pro")
        return InstrumentKind::Pro;
    if (kind == "monitor")
        return InstrumentKind::Monitor;
    if (kind == "display")
        return InstrumentKind::Display;
    if (kind == "trax")
        return InstrumentKind::Trax;
    reader.fail(where + ".kind \"" + kind + "\" is not one of pro, monitor, display, trax");
}

// burningTime and integrationTime are whole numbers of at least 0; intensity is any number from 0
// to 2.
LampSettings parseLamp(const json& section, const std::string& where, const Reader& reader)
{
    LampSettings lamp;
    for (const auto& [key, value] : reader.object(section, where).items())
    {
        const std::string at = where + "." + key;
        if (key == "burningTime")
            lamp.burningTime = reader.unsignedNumber(value, at);
        else if (key == "intensity")
            lamp.intensity = reader.number(value, at, 0.0, 2.0);
        else if (key == "integrationTime")
            lamp.integrationTime = reader.unsignedNumber(value, at);
        else
            reader.fail("unknown key " + at);
    }
    return lamp;
}

// The table comes in by value, already holding the Trax defaults from InstrumentConfig::forKind,
// so only the keys present change. Flash entries merge into the default map: an id already there
// has its text replaced, a new id is added.
TableSettings parseTable(const json& section, TableSettings table, const std::string& where,
                         const Reader& reader)
{
    for (const auto& [key, value] : reader.object(section, where).items())
    {
        const std::string at = where + "." + key;
        if (key == "serialNumber")
            table.serialNumber = reader.string(value, at);
        else if (key == "firmwareVersion")
            table.firmwareVersion = reader.string(value, at);
        else if (key == "moveSpeed")
            table.moveSpeed = reader.positiveWholeNumber(value, at);
        else if (key == "scanSpeed")
            table.scanSpeed = reader.positiveWholeNumber(value, at);
        else if (key == "scanDelay")
            table.scanDelay = reader.unsignedNumber(value, at);
        else if (key == "lastWhiteBaseTransfer")
            table.lastWhiteBaseTransfer = reader.unsignedNumber(value, at);
        else if (key == "whiteBase")
            table.whiteBase = reader.spectrum(value, at);
        else if (key == "blocked")
            table.blocked = reader.boolean(value, at);
        else if (key == "flash")
        {
            for (const auto& [id, text] : reader.object(value, at).items())
            {
                // Up to nine digits keeps stoul from throwing and the id below 1,000,000,000, so
                // the cast to unsigned keeps it whole.
                if (!std::regex_match(id, std::regex("[0-9]{1,9}")))
                    reader.fail(at + " key \"" + id + "\" must be a decimal id");
                table.flash[static_cast<unsigned>(std::stoul(id))] = reader.string(text, at + "." + id);
            }
        }
        else
            reader.fail("unknown key " + at);
    }
    return table;
}

// Which kinds an instrument key applies to.
bool keyAppliesTo(const std::string& key, InstrumentKind kind)
{
    const bool spectrophotometer = kind != InstrumentKind::Display;
    const bool reflectance = kind == InstrumentKind::Pro || kind == InstrumentKind::Trax;
    if (key == "physicalFilter" || key == "firmwareVersion" || key == "cpldVersion" ||
        key == "darkMeasurements")
        return spectrophotometer;
    if (key == "lamp" || key == "whiteTile" || key == "spotMeasurements" || key == "scanMeasurements")
        return reflectance;
    if (key == "mounting" || key == "table")
        return kind == InstrumentKind::Trax;
    return true;
}

// Each step is an object with exactly one timing key (beforePress above 0, or after from 0) and at
// least one change (mounting, trax only, or serialNumber). Steps keep file order.
std::vector<HandlingStep> parseHandling(const json& section, InstrumentKind kind, const std::string& where,
                                        const Reader& reader)
{
    if (!section.is_array())
        reader.fail(where + " must be an array of steps");
    std::vector<HandlingStep> steps;
    for (std::size_t index = 0; index < section.size(); ++index)
    {
        const std::string stepAt = where + "[" + std::to_string(index) + "]";
        HandlingStep step;
        for (const auto& [key, value] : reader.object(section[index], stepAt).items())
        {
            const std::string at = stepAt + "." + key;
            if (key == "beforePress")
                step.beforePress = reader.positiveWholeNumber(value, at);
            else if (key == "after")
                step.after = reader.unsignedNumber(value, at);
            else if (key == "mounting")
            {
                if (kind != InstrumentKind::Trax)
                    reader.fail(at + " applies to a \"trax\" only");
                // whenAsked is not offered here, unlike the instrument's own "mounting", so a step
                // can only put the instrument on the table or direct.
                step.mounting = reader.choice<Mounting>(
                    value, at, {{"onTable", Mounting::OnTable}, {"direct", Mounting::Direct}});
            }
            else if (key == "serialNumber")
                step.serialNumber = reader.string(value, at);
            else
                reader.fail("unknown key " + at);
        }
        // Equal has_value means both keys given or both missing; {"after": 0, "serialNumber": "x"}
        // passes, {"beforePress": 1, "after": 2, "serialNumber": "x"} fails.
        if (step.beforePress.has_value() == step.after.has_value())
            reader.fail(stepAt + " needs exactly one of \"beforePress\" and \"after\"");
        if (!step.mounting && !step.serialNumber)
            reader.fail(stepAt + " needs \"mounting\" or \"serialNumber\"");
        steps.push_back(step);
    }
    return steps;
}

// The kind is read before the loop so that keyAppliesTo knows it whatever order the keys come in.
// The object check comes first because parseKind calls contains, which needs an object to look
// into.
InstrumentConfig parseInstrument(const json& entry, const std::string& where, const Reader& reader)
{
    reader.object(entry, where);
    InstrumentConfig instrument = InstrumentConfig::forKind(parseKind(entry, where, reader));
    for (const auto& [key, value] : entry.items())
    {
        const std::string at = where + "." + key;
        if (key == "kind")
            continue;
        if (!keyAppliesTo(key, instrument.kind))
            reader.fail(at + " does not apply to a \"" + entry["kind"].get<std::string>() + "\"");
        if (key == "serialNumber")
            instrument.serialNumber = reader.string(value, at);
        else if (key == "subType")
            instrument.subType = reader.string(value, at);
        else if (key == "physicalFilter")
            instrument.physicalFilter = reader.string(value, at);
        else if (key == "modes")
            instrument.modes = reader.modes(value, at);
        else if (key == "firmwareVersion")
            instrument.firmwareVersion = reader.string(value, at);
        else if (key == "cpldVersion")
            instrument.cpldVersion = reader.string(value, at);
        else if (key == "spotMeasurements")
            instrument.spotMeasurements = reader.unsignedNumber(value, at);
        else if (key == "scanMeasurements")
            instrument.scanMeasurements = reader.unsignedNumber(value, at);
        else if (key == "darkMeasurements")
            instrument.darkMeasurements = reader.unsignedNumber(value, at);
        else if (key == "lamp")
            instrument.lamp = parseLamp(value, at, reader);
        else if (key == "whiteTile")
            instrument.whiteTile = reader.spectrum(value, at);
        else if (key == "drift")
            instrument.drift = reader.number(value, at, -0.1, 0.1);
        else if (key == "placement")
            instrument.placement = reader.choice<Placement>(
                value, at, {{"asAsked", Placement::AsAsked}, {"away", Placement::Away}});
        else if (key == "buttonPressAfter")
        {
            // "never" clears the optional; a non-negative whole number sets it; any other text, a
            // negative or a fractional number fails.
            if (value.is_string() && value.get<std::string>() == "never")
                instrument.buttonPressAfter.reset();
            else if (value.is_number_unsigned())
                instrument.buttonPressAfter = reader.unsignedNumber(value, at);
            else
                reader.fail(at + " must be a whole number of milliseconds or \"never\"");
        }
        else if (key == "stopsAnsweringAfter")
            instrument.stopsAnsweringAfter = reader.unsignedNumber(value, at);
        else if (key == "options")
        {
            // Options named here are settings the SDK takes through setOption, not values the
            // instrument reports, so a bench file may not preset them.
            static const std::set<std::string> notReported{"DeviceType",
                                                           "Version",
                                                           "K7TVersion",
                                                           "Reset",
                                                           "MeasurementMode",
                                                           "PatchIntensity",
                                                           "Colorimetric.Illumination",
                                                           "Colorimetric.Observer",
                                                           "ColorSpaceDescription.Type",
                                                           "ScreenType",
                                                           "K7TEnableElectrostaticFoil",
                                                           "K7THoldPosition",
                                                           "K7TRecognitionAlgorithm"};
            for (const auto& [option, text] : reader.object(value, at).items())
            {
                if (notReported.count(option) != 0)
                    reader.fail(at + "." + option +
                                " is set through the SDK, not reported by the instrument");
                instrument.options[option] = reader.string(text, at + "." + option);
            }
        }
        else if (key == "mounting")
            instrument.mounting = reader.choice<Mounting>(value, at,
                                                          {{"onTable", Mounting::OnTable},
                                                           {"direct", Mounting::Direct},
                                                           {"whenAsked", Mounting::WhenAsked}});
        else if (key == "table")
            instrument.table = parseTable(value, *instrument.table, at, reader);
        else if (key == "handling")
            instrument.handling = parseHandling(value, instrument.kind, at, reader);
        else if (key == "usb")
            instrument.usb = usbSection(reader, [&, &section = value]
                                        { return parseUsbSettings(section, at, reader.sourceName()); });
        else
            reader.fail("unknown key " + at);
    }
    return instrument;
}

// The count is checked before any entry is parsed; entries keep file order, which is each
// instrument's number.
std::vector<InstrumentConfig> parseInstruments(const json& section, const Reader& reader)
{
    if (!section.is_array())
        reader.fail("\"instruments\" must be an array");
    if (section.size() > mostInstruments)
        reader.fail("\"instruments\" lists " + std::to_string(section.size()) +
                    " instruments; a bench holds at most " + std::to_string(mostInstruments));
    std::vector<InstrumentConfig> instruments;
    for (std::size_t index = 0; index < section.size(); ++index)
        instruments.push_back(
            parseInstrument(section[index], "\"instruments\"[" + std::to_string(index) + "]", reader));
    return instruments;
}

// Both coordinates from 0 to 1, then y above 0 and x + y at most 1: [0.64, 0.33] passes, [0.7,
// 0.4] (sum 1.1) and [0.3, 0] fail.
Chromaticity parseChromaticity(const json& value, const std::string& where, const Reader& reader)
{
    if (!value.is_array() || value.size() != 2)
        reader.fail(where + " must be an array of the two numbers x and y");
    const Chromaticity xy{reader.number(value[0], where + "[0]", 0.0, 1.0),
                          reader.number(value[1], where + "[1]", 0.0, 1.0)};
    if (xy.y <= 0.0 || xy.x + xy.y > 1.0)
        reader.fail(where + " is not a chromaticity (y > 0 and x + y <= 1)");
    return xy;
}

// Starts from ScreenSettings defaults. Patches replace the default list as a whole and must be
// non-empty, each with three whole levels 0 to 255.
ScreenSettings parseScreen(const json& section, const Reader& reader)
{
    ScreenSettings screen;
    for (const auto& [key, value] : reader.object(section, "\"screen\"").items())
    {
        const std::string where = "\"screen\"." + key;
        if (key == "red")
            screen.red = parseChromaticity(value, where, reader);
        else if (key == "green")
            screen.green = parseChromaticity(value, where, reader);
        else if (key == "blue")
            screen.blue = parseChromaticity(value, where, reader);
        else if (key == "white")
            screen.white = parseChromaticity(value, where, reader);
        else if (key == "whiteLuminance")
            screen.whiteLuminance = reader.positiveNumber(value, where, maximumLuminance);
        else if (key == "blackLuminance")
            screen.blackLuminance = reader.number(value, where, 0.0, maximumLuminance);
        else if (key == "gamma")
            screen.gamma = reader.positiveNumber(value, where, maximumGamma);
        else if (key == "channelGains")
        {
            if (!value.is_array() || value.size() != 3)
                reader.fail(where + " must be an array of three numbers");
            for (std::size_t channel = 0; channel < 3; ++channel)
                screen.channelGains[channel] =
                    reader.number(value[channel], where + "[" + std::to_string(channel) + "]", 0.0, 10.0);
        }
        else if (key == "patches")
        {
            if (!value.is_array() || value.empty())
                reader.fail(where + " must be a non-empty array of [r, g, b] patches");
            screen.patches.clear();
            for (std::size_t index = 0; index < value.size(); ++index)
            {
                const std::string at = where + "[" + std::to_string(index) + "]";
                if (!value[index].is_array() || value[index].size() != 3)
                    reader.fail(at + " must be an array of three levels 0 to 255");
                Patch patch{};
                for (std::size_t channel = 0; channel < 3; ++channel)
                    patch[channel] =
                        static_cast<int>(reader.number(value[index][channel], at, 0.0, 255.0, true));
                screen.patches.push_back(patch);
            }
        }
        else
            reader.fail("unknown key " + where);
    }
    // Checked after the loop because the two luminances may be given in any order, or one left at
    // its default; whiteLuminance 100 with blackLuminance 0.5 passes, blackLuminance 100 fails.
    if (screen.blackLuminance >= screen.whiteLuminance)
        reader.fail("\"screen\".blackLuminance must be below \"screen\".whiteLuminance");
    return screen;
}

// Reads the SDK-call faults of the "faults" array. Entries that isUsbFault recognises are skipped
// here and read by parseUsbFaults from the same array. Each remaining entry needs a call and a
// status; from counts calls from 1.
std::vector<CallFault> parseFaults(const json& section, const Reader& reader)
{
    if (!section.is_array())
        reader.fail("\"faults\" must be an array");
    std::vector<CallFault> faults;
    for (std::size_t index = 0; index < section.size(); ++index)
    {
        if (isUsbFault(section[index]))
            continue;
        const std::string where = "\"faults\"[" + std::to_string(index) + "]";
        CallFault fault;
        bool hasCall = false;
        bool hasStatus = false;
        for (const auto& [key, value] : reader.object(section[index], where).items())
        {
            const std::string at = where + "." + key;
            if (key == "call")
            {
                fault.call = reader.string(value, at);
                const auto& names = sdkOperationNames();
                // getOption is refused because it returns a text, not a status, so a status fault
                // cannot apply to it.
                if (fault.call == "getOption" ||
                    std::find(names.begin(), names.end(), fault.call) == names.end())
                    reader.fail(at + " \"" + fault.call + "\" is not an SDK operation that returns a status");
                hasCall = true;
            }
            else if (key == "status")
            {
                // Any int is taken, not only the named status values.
                fault.status = reader.integer(value, at);
                hasStatus = true;
            }
            else if (key == "from")
                fault.from = reader.positiveWholeNumber(value, at);
            else
                reader.fail("unknown key " + at);
        }
        if (!hasCall || !hasStatus)
            reader.fail(where + " needs a \"call\" and a \"status\"");
        faults.push_back(fault);
    }
    return faults;
}

} // namespace

// Fills every wavelength with one reflectance factor, as used for a single number in a spectrum
// key.
Spectrum flatSpectrum(double reflectance)
{
    Spectrum spectrum{};
    spectrum.fill(reflectance);
    return spectrum;
}

// Pro keeps InstrumentConfig's member defaults unchanged. Monitor and display replace identity,
// modes and counters and drop the lamp; display also clears the filter and firmware texts. Trax
// gets its own serial number and a table with a default flash map that parseTable later merges
// into.
InstrumentConfig InstrumentConfig::forKind(InstrumentKind kind)
{
    InstrumentConfig instrument;
    instrument.kind = kind;
    switch (kind)
    {
    case InstrumentKind::Pro:
        break;
    case InstrumentKind::Monitor:
        instrument.serialNumber = "2030418";
        instrument.subType = "Monitor";
        instrument.physicalFilter = "0";
        instrument.modes = {"SingleEmission", "SingleAmbientLight", "ScanningAmbientLight"};
        instrument.spotMeasurements = 0;
        instrument.scanMeasurements = 0;
        instrument.lamp.reset();
        break;
    case InstrumentKind::Display:
        instrument.serialNumber = "3100527";
        instrument.subType = "Display";
        instrument.physicalFilter.clear();
        instrument.modes = {"SingleEmission", "SingleAmbientLight", "ScanningAmbientLight"};
        instrument.firmwareVersion.clear();
        instrument.cpldVersion.clear();
        instrument.spotMeasurements = 0;
        instrument.scanMeasurements = 0;
        instrument.darkMeasurements = 0;
        instrument.lamp.reset();
        break;
    case InstrumentKind::Trax:
        instrument.serialNumber = "1041877";
        instrument.table = TableSettings{};
        instrument.table->flash = {
            {1001, "1200"}, {1002, "1200"}, {1003, "400"}, {1004, "400"},  {1005, "16"},
            {1007, "3"},    {1008, "0"},    {1009, "25"},  {1010, "25"},   {1011, "250"},
            {1012, "250"},  {1013, "1"},    {1014, "0"},   {2001, "5000"}, {2002, "5000"},
            {2003, "120"},  {2004, "80"},   {2005, "2"},   {3000, "0"},    {3001, "240"},
            {3002, "-100"}, {3003, "240"},  {3100, "1"},   {3101, "0"},    {3102, "1"}};
        break;
    }
    return instrument;
}

// Fourteen names in the order sdk.h declares the operations. The static list is built once, on
// first call.
const std::vector<std::string>& sdkOperationNames()
{
    static const std::vector<std::string> names{
        "calibrate",     "triggerMeasurement", "getSpectrum",          "getColorValues",     "setOption",
        "getOption",     "checkKeyPressed",    "checkDeviceConnected", "tableGetPosition",   "tableMoveTo",
        "tableMoveHome", "tableScanLine",      "getTableStatus",       "tableStoreWhiteBase"};
    return names;
}

// Takes the digits before the first '.'; with the validated form, "5.1" gives 5.
unsigned WindowsSettings::majorVersion() const
{
    return static_cast<unsigned>(std::stoul(version.substr(0, version.find('.'))));
}

unsigned WindowsSettings::minorVersion() const
{
    // Takes the digits after the first '.'; "5.1" gives 1.
    return static_cast<unsigned>(std::stoul(version.substr(version.find('.') + 1)));
}

// An empty object yields a default BenchConfig; each top-level key replaces its whole section.
BenchConfig parseBenchText(const std::string& text, const std::string& sourceName)
{
    const Reader reader(sourceName);
    json document;
    try
    {
        document = json::parse(text);
    }
    catch (const json::parse_error& error)
    {
        reader.fail(std::string("not valid JSON (") + error.what() + ")");
    }
    catch (const json::out_of_range& error)
    {
        // A number beyond the range of a double, such as 1e400.
        reader.fail(std::string("holds a number out of range (") + error.what() + ")");
    }

    BenchConfig config;
    for (const auto& [key, value] : reader.object(document, "the document").items())
    {
        if (key == "windows")
            config.windows = parseWindows(value, reader);
        else if (key == "instruments")
            config.instruments = parseInstruments(value, reader);
        else if (key == "screen")
            config.screen = parseScreen(value, reader);
        else if (key == "faults")
        {
            // Both parsers read the same array: parseFaults keeps the SDK-call entries,
            // parseUsbFaults the USB ones.
            config.faults = parseFaults(value, reader);
            config.usbFaults = usbSection(reader, [&section = value] { return parseUsbFaults(section); });
        }
        else
            reader.fail("unknown key \"" + key + "\"");
    }
    return config;
}

// A RegularFileError from opening or reading is turned into a BenchFileError for the same path.
// The BenchFileError from the size check is not a RegularFileError, so it passes the catch
// unchanged.
BenchConfig loadBenchFile(const std::string& path)
{
    const Reader reader(path);
    try
    {
        const RegularFile file(path);
        if (file.size() > largestBenchFile)
            reader.fail("holds " + std::to_string(file.size()) + " bytes; a bench file holds at most " +
                        std::to_string(largestBenchFile));
        return parseBenchText(file.contents(), path);
    }
    catch (const RegularFileError& error)
    {
        reader.fail(error.what());
    }
}

} // namespace vistra::bench
