#include "bench/bench_file.h"

#include <cmath>
#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>

namespace vistra::bench
{
namespace
{

using nlohmann::json;

class Reader
{
public:
    explicit Reader(std::string sourceName) : source(std::move(sourceName)) {}

    [[noreturn]] void fail(const std::string& problem) const
    {
        throw BenchFileError("bench file " + source + ": " + problem);
    }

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

    double positiveNumber(const json& value, const std::string& where) const
    {
        if (!value.is_number() || !std::isfinite(value.get<double>()) || value.get<double>() <= 0.0)
            fail(where + " must be a number greater than 0");
        return value.get<double>();
    }

private:
    std::string source;
};

WindowsSettings parseWindows(const json& section, const Reader& reader)
{
    WindowsSettings settings;
    for (const auto& [key, value] : reader.object(section, "\"windows\"").items())
    {
        const std::string where = "\"windows\"." + key;
        if (key == "version")
        {
            settings.version = reader.string(value, where);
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
            settings.timeScale = reader.positiveNumber(value, where);
        else if (key == "root")
            settings.root = reader.string(value, where);
        else if (key == "registry")
            settings.registry = reader.string(value, where);
        else
            reader.fail("unknown key " + where);
    }
    return settings;
}

InstrumentConfig parseInstrument(const json& entry, const std::string& where, const Reader& reader)
{
    InstrumentConfig instrument;
    reader.object(entry, where);
    if (!entry.contains("kind"))
        reader.fail(where + " has no \"kind\"");
    for (const auto& [key, value] : entry.items())
    {
        if (key == "kind")
        {
            const std::string kind = reader.string(value, where + ".kind");
            if (kind == "pro")
                instrument.kind = InstrumentKind::Pro;
            else if (kind == "monitor")
                instrument.kind = InstrumentKind::Monitor;
            else if (kind == "display")
                instrument.kind = InstrumentKind::Display;
            else if (kind == "trax")
                instrument.kind = InstrumentKind::Trax;
            else
                reader.fail(where + ".kind \"" + kind + "\" is not one of pro, monitor, display, trax");
        }
        else
            reader.fail("unknown key " + where + "." + key);
    }
    return instrument;
}

std::vector<InstrumentConfig> parseInstruments(const json& section, const Reader& reader)
{
    if (!section.is_array())
        reader.fail("\"instruments\" must be an array");
    std::vector<InstrumentConfig> instruments;
    for (std::size_t index = 0; index < section.size(); ++index)
        instruments.push_back(
            parseInstrument(section[index], "\"instruments\"[" + std::to_string(index) + "]", reader));
    return instruments;
}

} // namespace

unsigned WindowsSettings::majorVersion() const
{
    return static_cast<unsigned>(std::stoul(version.substr(0, version.find('.'))));
}

unsigned WindowsSettings::minorVersion() const
{
    return static_cast<unsigned>(std::stoul(version.substr(version.find('.') + 1)));
}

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

    BenchConfig config;
    for (const auto& [key, value] : reader.object(document, "the document").items())
    {
        if (key == "windows")
            config.windows = parseWindows(value, reader);
        else if (key == "instruments")
            config.instruments = parseInstruments(value, reader);
        else
            reader.fail("unknown key \"" + key + "\"");
    }
    return config;
}

BenchConfig loadBenchFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        throw BenchFileError("bench file " + path + ": cannot be read");
    std::ostringstream text;
    text << file.rdbuf();
    if (file.bad())
        throw BenchFileError("bench file " + path + ": cannot be read");
    return parseBenchText(text.str(), path);
}

} // namespace vistra::bench
