/*
 * Simulates an instrument SDK against the bench configuration. Every public call locks one
 * process-wide Machine, rebuilds it when the attached bench's generation changes, applies the
 * user's handling steps that are due, and counts the call against configured faults before
 * anything else. Instrument calls then take the first instrument matching the current DeviceType
 * through reach, which counts its calls and takes hold of its shared USB-side state. Measurements
 * land in the instrument's last reading, which getSpectrum and getColorValues read back.
 * Reflectance measurements need calibrate first, and table calls need the table attached.
 */
#include "bench/sdk.h"

#include "bench/bench.h"
#include "colour.h"
#include "shared_instrument.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <map>
#include <mutex>
#include <set>
#include <thread>

namespace vistra::bench::sdk
{
namespace
{

using Clock = std::chrono::steady_clock;

// The mode chosen at start-up when the instrument offers it, and the one whose readings step
// through the screen's patches.
const char* const singleEmission = "SingleEmission";

// Room light that the ambient-light modes read: 250 lx of the reference white.
constexpr double roomIlluminance = 250.0;

// What the user's desk reflects when the instrument lies there instead of where it was asked to be.
constexpr double deskReflectance = 0.05;

// One reading: reflectance readings fill only spectrum, emission and ambient readings fill only
// xyz, and the reflectance flag says which one is filled.
struct Measurement
{
    bool reflectance = false;
    colour::Xyz xyz{};   // emission and ambient light
    Spectrum spectrum{}; // reflectance
};

// The SDK's view of one configured instrument, rebuilt from the config whenever the bench changes.
// The measurement counters start from the configured values, not from zero.
struct Instrument
{
    InstrumentConfig config;
    SharedInstrumentPtr shared; // serial number, button, EEPROM, ownership and plug, shared with its USB side
    std::map<std::string, std::string> settings;   // options set through setOption
    unsigned calls = 0;                            // SDK calls that reached it
    std::optional<Clock::time_point> pollingSince; // first poll of the button since the last press
    std::set<std::string> calibratedModes;
    // Grows with each measurement and scales the drift; calibrate sets it back to 0.
    unsigned measurementsSinceCalibration = 0;
    std::optional<Measurement> last;
    unsigned spotMeasurements = 0;
    unsigned scanMeasurements = 0;
    bool onTable = false;
    bool whiteBaseMeasured = false; // a spectrum of the table's white base was read while off the table
    double x = 0.0;
    double y = 0.0;
    std::optional<Spectrum> storedWhiteBase;
    unsigned long long lastWhiteBaseTransfer = 0;
    unsigned presses = 0;         // button presses reported so far
    std::size_t handlingDone = 0; // handling steps the user has done

    Instrument(const InstrumentConfig& instrument, SharedInstrumentPtr sharedState)
        : config(instrument), shared(std::move(sharedState)), spotMeasurements(instrument.spotMeasurements),
          scanMeasurements(instrument.scanMeasurements),
          onTable(instrument.kind == InstrumentKind::Trax && instrument.mounting == Mounting::OnTable)
    {
        // Starts in SingleEmission when the instrument lists it, otherwise in the first listed
        // mode, or in an empty mode when none is listed.
        const auto& modes = config.modes;
        settings["MeasurementMode"] = std::find(modes.begin(), modes.end(), singleEmission) != modes.end()
                                          ? singleEmission
                                          : (modes.empty() ? "" : modes.front());
        settings["PatchIntensity"] = "Auto";
        settings["Colorimetric.Illumination"] = "D50";
        settings["Colorimetric.Observer"] = "TwoDegree";
        settings["ColorSpaceDescription.Type"] = "CIEXYZ";
        settings["ScreenType"] = "LCD";
        // Table options exist for any instrument configured with a table, whether or not it is on
        // the table now.
        if (config.table)
        {
            settings["K7TEnableElectrostaticFoil"] = "no";
            settings["K7THoldPosition"] = "no";
            settings["K7TRecognitionAlgorithm"] = "0";
            lastWhiteBaseTransfer = config.table->lastWhiteBaseTransfer;
        }
    }

    bool stoppedAnswering() const
    {
        // With stopsAnsweringAfter = 3, the first three calls are answered and the fourth is not.
        // calls keeps growing, so the instrument stays silent until the state is rebuilt.
        return config.stopsAnsweringAfter && calls > *config.stopsAnsweringAfter;
    }
    bool answering() const { return !stoppedAnswering() && shared->present(); }
    // Every kind except Display counts as a spectrophotometer.
    bool isSpectrophotometer() const { return config.kind != InstrumentKind::Display; }
    bool hasMode(const std::string& mode) const
    {
        return std::find(config.modes.begin(), config.modes.end(), mode) != config.modes.end();
    }
    const std::string& mode() const { return settings.at("MeasurementMode"); }
    // A table counts only when it is configured and the instrument currently sits on it.
    bool tableAttached() const { return config.table && onTable; }

    // Does the user's handling steps that are due by now, in their order.
    void handle(Clock::time_point benchUp, Clock::time_point now)
    {
        // Steps run strictly in order: one that is not yet due holds back all later steps, even
        // those whose own condition already holds.
        while (handlingDone < config.handling.size())
        {
            const HandlingStep& step = config.handling[handlingDone];
            // A step tied to a press count waits for that many presses. Any other step waits for
            // its scaled time after benchUp.
            const bool due =
                step.beforePress
                    ? presses >= *step.beforePress
                    : now - benchUp >= std::chrono::milliseconds(scaledMilliseconds(*step.after));
            if (!due)
                return;
            if (step.mounting)
                onTable = *step.mounting == Mounting::OnTable;
            if (step.serialNumber)
            {
                // Another instrument: the SDK's settings stay, the instrument's calibrations do not.
                config.serialNumber = *step.serialNumber;
                shared->replaceBy(config.serialNumber);
                calibratedModes.clear();
                measurementsSinceCalibration = 0;
                last.reset();
                pollingSince.reset();
            }
            ++handlingDone;
        }
    }
};

bool isReflectanceMode(const std::string& mode)
{
    return mode == "SingleReflectance" || mode == "ScanningReflectance";
}

// The whole simulated state, reached through machine() and shared by every SDK call. All access to
// it goes through its mutex.
class Machine
{
public:
    std::mutex mutex;

    // Rebuilds the state when the bench in force was replaced. Call with the mutex held.
    void refresh()
    {
        const auto attached = attachedBench();
        // Only a new generation triggers a rebuild, so state changed by calls survives between
        // calls on the same bench.
        if (built && attached->generation == seenGeneration)
            return;
        const BenchConfig& config = attached->config;
        seenGeneration = attached->generation;
        built = true;
        screen = config.screen;
        faults = config.faults;
        instruments.clear();
        // attached->instruments is indexed by the same positions as config.instruments, which
        // pairs each config with its shared USB-side state.
        for (std::size_t position = 0; position < config.instruments.size(); ++position)
            instruments.emplace_back(config.instruments[position], attached->instruments[position]);
        deviceType = "Vistra";
        patchIndex = 0;
        callCounts.clear();
        // benchUp restarts here, so time-based handling steps count from each rebuild.
        benchUp = Clock::now();
    }

    // Does what the user's hands have done by now.
    void handle()
    {
        const auto now = Clock::now();
        for (auto& instrument : instruments)
            instrument.handle(benchUp, now);
    }

    // The status a configured fault makes this call return, counting the call.
    std::optional<int> fault(const std::string& call)
    {
        // The count grows on every call, whether or not it faults. With from = 2, the first call
        // goes through and every later one returns that status. When several faults match, the
        // first in list order wins.
        const unsigned count = ++callCounts[call];
        for (const auto& configured : faults)
            if (configured.call == call && count >= configured.from)
                return configured.status;
        return std::nullopt;
    }

    // The instrument of the current "DeviceType" that answers; counts the call it receives and lets the
    // SDK take hold of it. One that stops answering is gone from its USB side too.
    Instrument* reach()
    {
        for (auto& instrument : instruments)
        {
            // Spectrophotometers answer to DeviceType Vistra, the colorimeter to VistraDisplay.
            if (instrument.isSpectrophotometer() != (deviceType == "Vistra"))
                continue;
            ++instrument.calls;
            if (instrument.stoppedAnswering())
                instrument.shared->unplug();
            // Only the first instrument of the right kind is tried. If it does not answer or
            // cannot be held, later instruments of the same kind are never reached.
            if (!instrument.answering() || !instrument.shared->takeHold())
                return nullptr;
            return &instrument;
        }
        return nullptr;
    }

    colour::Xyz screenReading()
    {
        // After the last patch, every later reading repeats the last patch.
        const auto& patch = screen.patches[std::min(patchIndex, screen.patches.size() - 1)];
        ++patchIndex;
        return colour::screenXyz(screen, patch);
    }

    std::vector<Instrument> instruments;
    std::string deviceType = "Vistra";
    ScreenSettings screen;
    std::size_t patchIndex = 0; // the patch the screen shows at the next emission reading
    Clock::time_point benchUp;  // when the state was built

private:
    bool built = false;
    unsigned long seenGeneration = 0;
    std::vector<CallFault> faults;
    std::map<std::string, unsigned> callCounts;
};

// Function-local static: built on first use and shared by all calls.
Machine& machine()
{
    static Machine instance;
    return instance;
}

// Locks the machine, brings it up to date and counts the call against the faults.
struct Call
{
    std::lock_guard<std::mutex> lock;
    Machine& m;
    std::optional<int> fault;

    // lock is declared before m, so the mutex is already held when refresh, handle and fault run.
    explicit Call(const char* name) : lock(machine().mutex), m(machine())
    {
        m.refresh();
        m.handle();
        fault = m.fault(name);
    }
};

// The drift of the signal since the last calibration, advancing with every measurement.
double driftFactor(Instrument& instrument)
{
    // Post-increment, so the first reading after calibration has factor 1. With drift 0.01, the
    // second reading has 1.01 and the third 1.02.
    return 1.0 + instrument.config.drift * instrument.measurementsSinceCalibration++;
}

// The reflectance the instrument sees when it measures.
Spectrum sample(const Instrument& instrument)
{
    // An instrument lying away reads the desk's flat reflectance, whatever its calibration.
    if (instrument.config.placement == Placement::Away)
        return flatSpectrum(deskReflectance);
    // A table's spectrophotometer measures the table's white base, on the table or, when off it, as the
    // white-base transfer asks.
    if (instrument.config.table)
        return instrument.config.table->whiteBase;
    return instrument.config.whiteTile;
}

// Takes the time an action takes. The machine stays locked: the SDK's calls come one at a time.
void takeTime(double milliseconds)
{
    // Fractions round up, so 0.2 ms still sleeps one scaled millisecond; zero or negative
    // durations take no time.
    if (milliseconds > 0.0)
        std::this_thread::sleep_for(std::chrono::milliseconds(
            scaledMilliseconds(static_cast<unsigned long>(std::ceil(milliseconds)))));
}

bool withinTravel(double x, double y)
{
    // NaN or infinite coordinates fail isfinite and are refused as out of travel.
    return std::isfinite(x) && std::isfinite(y) && x >= travelMinX && x <= travelMaxX && y >= travelMinY &&
           y <= travelMaxY;
}

// Moves the head at the given speed (mm/s).
int moveHead(Instrument& instrument, double x, double y, double speed)
{
    // Reached only through Reach::Table calls, so config.table is set. A blocked table refuses
    // before any time passes, and the head stays where it was.
    if (instrument.config.table->blocked)
        return status::tableBlocked;
    // Travel time is distance over speed: 30 mm at 60 mm/s takes 500 ms, after which the head is
    // at the target.
    takeTime(1000.0 * std::hypot(x - instrument.x, y - instrument.y) / speed);
    instrument.x = x;
    instrument.y = y;
    return status::ok;
}

enum class Reach
{
    Instrument, // any instrument of the current "DeviceType"
    Table       // one with the table attached
};

// A call to an instrument: `instrument` is the one it reaches, or nullptr when the call ends at once
// with `refusal` (a configured fault, no instrument, no table).
struct InstrumentCall : Call
{
    Instrument* instrument = nullptr;
    int refusal = status::ok;

    explicit InstrumentCall(const char* name, Reach reach = Reach::Instrument) : Call(name)
    {
        // A configured fault ends the call before any instrument is reached, so no instrument's
        // call count grows.
        if (fault)
        {
            refusal = *fault;
            return;
        }
        instrument = m.reach();
        // A table call to an instrument whose table is not attached has still been counted by
        // reach.
        refusal = instrument == nullptr                                   ? status::noDevice
                  : reach == Reach::Table && !instrument->tableAttached() ? status::noTable
                                                                          : status::ok;
        if (refusal != status::ok)
            instrument = nullptr;
    }
};

// Reads the sample's reflectance, drifted since the last calibration.
Measurement reflectanceMeasurement(Instrument& instrument)
{
    Measurement measurement;
    measurement.reflectance = true;
    measurement.spectrum = sample(instrument);
    const double factor = driftFactor(instrument);
    for (auto& value : measurement.spectrum)
        value *= factor;
    return measurement;
}

// Whether the last measurement can be read into the caller's buffer.
int readable(const Instrument& instrument, const float* values, int index)
{
    // Only index 0, the last measurement, is offered.
    if (values == nullptr || index != 0)
        return status::invalidArgument;
    return instrument.last ? status::ok : status::noMeasurement;
}

const std::set<std::string>& valuesOf(const std::string& key)
{
    // Allowed values for the plain options. Any other key gets the empty set, so setOption refuses
    // it unless that key is handled before this lookup.
    static const std::map<std::string, std::set<std::string>> known{
        {"PatchIntensity", {"Auto"}},
        {"Colorimetric.Illumination", {"Emission", "D50"}},
        {"Colorimetric.Observer", {"TwoDegree"}},
        {"ColorSpaceDescription.Type", {"CIEXYZ", "CIELab"}},
        {"ScreenType", {"LCD", "CRT"}},
        {"K7TEnableElectrostaticFoil", {"yes", "no"}},
        {"K7THoldPosition", {"yes", "no"}},
    };
    static const std::set<std::string> none;
    const auto found = known.find(key);
    return found == known.end() ? none : found->second;
}

std::string joined(const std::vector<std::string>& words)
{
    std::string text;
    for (const auto& word : words)
        text += (text.empty() ? "" : ";") + word;
    return text;
}

// The value of a key the instrument itself reports; empty when it has none.
std::string reported(const Instrument& instrument, const std::string& key)
{
    // Lookup order: options fixed in the config override settings, and settings override values
    // derived from the instrument.
    const auto& config = instrument.config;
    if (const auto given = config.options.find(key); given != config.options.end())
        return given->second;
    if (const auto set = instrument.settings.find(key); set != instrument.settings.end())
        return set->second;
    if (key == "SerialNumber")
        return config.serialNumber;
    if (key == "DeviceSubType")
        return config.subType;
    if (key == "AvailableMeasurementModes")
        return joined(config.modes);
    if (key == "PhysicalFilter")
        return config.physicalFilter;
    if (key == "2013")
        return config.firmwareVersion;
    if (key == "3008")
        return config.cpldVersion;
    // These numeric keys answer only when the instrument has the matching part, a
    // spectrophotometer or a lamp; otherwise they fall through to empty.
    if (key == "10005" && instrument.isSpectrophotometer())
        return std::to_string(config.darkMeasurements);
    if (key == "10002" && config.lamp)
        return std::to_string(instrument.spotMeasurements);
    if (key == "10003" && config.lamp)
        return std::to_string(instrument.scanMeasurements);
    if (config.lamp)
    {
        const LampSettings& lamp = *config.lamp;
        if (key == "10004")
            return std::to_string(lamp.burningTime);
        if (key == "3014")
            return std::to_string(lamp.integrationTime);
        if (key == "10013") // a dimmer lamp needs a longer integration time
        {
            // E.g. an integration time of 100 at intensity 0.5 gives 200. A lamp with no
            // intensity, or any result above 65535, reads 65535.
            const double needed = lamp.intensity > 0.0 ? lamp.integrationTime / lamp.intensity : 65535.0;
            return std::to_string(static_cast<unsigned>(std::lround(std::min(needed, 65535.0))));
        }
    }
    // Table keys answer only while the table is attached; off the table they read empty.
    if (instrument.tableAttached())
    {
        const TableSettings& table = *config.table;
        if (key == "K7TSerialNumber")
            return table.serialNumber;
        if (key == "K7TFirmwareVersion")
            return table.firmwareVersion;
        if (key == "K7TMoveSpeed")
            return std::to_string(table.moveSpeed);
        if (key == "K7TScanSpeed")
            return std::to_string(table.scanSpeed);
        if (key == "K7TScanDelay")
            return std::to_string(table.scanDelay);
        if (key == "K7TLastWhiteBaseTransferTime")
            return std::to_string(instrument.lastWhiteBaseTransfer);
        const std::string flash = "K7TFlash_";
        // Accepts K7TFlash_ followed by one to nine digits, which keeps stoul within range. E.g.
        // K7TFlash_12 looks up entry 12.
        if (key.compare(0, flash.size(), flash) == 0 && key.size() > flash.size() &&
            key.size() < flash.size() + 10 &&
            std::all_of(key.begin() + static_cast<long>(flash.size()), key.end(),
                        [](char c) { return c >= '0' && c <= '9'; }))
        {
            const auto found = table.flash.find(static_cast<unsigned>(std::stoul(key.substr(flash.size()))));
            return found == table.flash.end() ? "" : found->second;
        }
    }
    return "";
}

} // namespace

// Calibrates the current mode. Reflectance modes need the instrument in place with a lit lamp and,
// when on a table, a table that is not blocked. In SingleEmission a spectrophotometer must be in
// place, and other modes always succeed. Success marks the mode calibrated and restarts the drift.
int calibrate()
{
    InstrumentCall call("calibrate");
    if (call.instrument == nullptr)
        return call.refusal;
    Instrument* instrument = call.instrument;
    const std::string mode = instrument->mode();
    const bool inPlace = instrument->config.placement == Placement::AsAsked;
    if (isReflectanceMode(mode))
    {
        // on its white tile, or on the table's white reference
        if (!inPlace || !instrument->config.lamp || instrument->config.lamp->intensity <= 0.0 ||
            (instrument->tableAttached() && instrument->config.table->blocked))
            return status::calibrationFailed;
    }
    else if (mode == singleEmission)
    {
        // the colorimeter calibrates on any plain surface; the spectrophotometers on their white tile,
        // or on the screen's white when it is shown
        call.m.screenReading();
        // The screen reading above has already used up a patch, so the patch sequence advances
        // even when this refuses.
        if (!inPlace && instrument->isSpectrophotometer())
            return status::calibrationFailed;
    }
    instrument->calibratedModes.insert(mode);
    instrument->measurementsSinceCalibration = 0;
    return status::ok;
}

int triggerMeasurement()
{
    InstrumentCall call("triggerMeasurement");
    if (call.instrument == nullptr)
        return call.refusal;
    Instrument* instrument = call.instrument;
    const std::string mode = instrument->mode();
    Measurement measurement;
    // Reflectance readings need the current mode calibrated, and each one counts toward the spot
    // or scan total.
    if (isReflectanceMode(mode))
    {
        if (instrument->calibratedModes.count(mode) == 0)
            return status::notCalibrated;
        measurement = reflectanceMeasurement(*instrument);
        if (mode == "SingleReflectance")
            ++instrument->spotMeasurements;
        else
            ++instrument->scanMeasurements;
    }
    else
    {
        // Emission and ambient readings drift too, but they need no calibration.
        const double factor = driftFactor(*instrument);
        const bool inPlace = instrument->config.placement == Placement::AsAsked;
        if (mode == singleEmission)
            measurement.xyz = call.m.screenReading();
        else
            measurement.xyz = colour::referenceWhite();
        // A misplaced instrument in SingleEmission reads zero. Ambient light scales the reference
        // white by factor times 2.5, so without drift each component is multiplied by 2.5.
        const double scale = !inPlace && mode == singleEmission ? 0.0
                             : mode == singleEmission           ? factor
                                                                : factor * roomIlluminance / 100.0;
        for (auto& value : measurement.xyz)
            value *= scale;
    }
    // Only a successful reading replaces last; every refusal above leaves the previous reading
    // readable.
    instrument->last = measurement;
    return status::ok;
}

int getSpectrum(float* values, int index)
{
    InstrumentCall call("getSpectrum");
    if (call.instrument == nullptr)
        return call.refusal;
    Instrument* instrument = call.instrument;
    if (const int result = readable(*instrument, values, index); result != status::ok)
        return result;
    // Emission and ambient readings carry no spectrum.
    if (!instrument->last->reflectance)
        return status::notAvailable;
    // The caller's buffer must hold as many floats as Spectrum has bands.
    for (std::size_t band = 0; band < instrument->last->spectrum.size(); ++band)
        values[band] = static_cast<float>(instrument->last->spectrum[band]);
    // With mounting WhenAsked, reading a spectrum while off the table counts as the white-base
    // reading. That reading leads the user to mount the instrument at the next press.
    if (instrument->config.mounting == Mounting::WhenAsked && !instrument->onTable)
        instrument->whiteBaseMeasured = true;
    return status::ok;
}

int getColorValues(float* values, int index)
{
    InstrumentCall call("getColorValues");
    if (call.instrument == nullptr)
        return call.refusal;
    Instrument* instrument = call.instrument;
    if (const int result = readable(*instrument, values, index); result != status::ok)
        return result;
    const Measurement& last = *instrument->last;
    // Conversion happens at read time: switching to CIELab after a measurement changes what the
    // same reading returns. The buffer takes three floats.
    colour::Xyz result = last.reflectance ? colour::reflectanceXyz(last.spectrum) : last.xyz;
    if (instrument->settings.at("ColorSpaceDescription.Type") == "CIELab")
        result = colour::lab(result);
    for (std::size_t k = 0; k < 3; ++k)
        values[k] = static_cast<float>(result[k]);
    return status::ok;
}

int setOption(const char* key, const char* value)
{
    Call call("setOption");
    if (call.fault)
        return *call.fault;
    if (key == nullptr || value == nullptr)
        return status::invalidArgument;
    const std::string name = key;
    const std::string text = value;
    // DeviceType and Reset act on the SDK as a whole and work without reaching any instrument.
    if (name == "DeviceType")
    {
        if (text != "Vistra" && text != "VistraDisplay")
            return status::refused;
        call.m.deviceType = text;
        return status::ok;
    }
    if (name == "Reset")
    {
        if (text != "All")
            return status::refused;
        // Reset lets go of every instrument, not only those of the current DeviceType.
        for (auto& instrument : call.m.instruments)
            instrument.shared->letGo();
        return status::ok;
    }
    // Every other key needs an answering instrument of the current DeviceType.
    Instrument* instrument = call.m.reach();
    if (instrument == nullptr)
        return status::noDevice;
    if (name == "MeasurementMode")
    {
        if (!instrument->hasMode(text))
            return status::refused;
        if (text == singleEmission)
            call.m.patchIndex = 0; // the program starts its patch sequence
    }
    else if (name == "K7TRecognitionAlgorithm")
    {
        // Accepts any non-empty run of decimal digits, e.g. 0 or 12.
        if (text.empty() ||
            !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return status::refused;
    }
    else if (valuesOf(name).count(text) == 0)
        return status::refused;
    // The value is checked before the table, so a bad value on an instrument without its table
    // gives refused rather than noTable.
    if (name.compare(0, 3, "K7T") == 0 && !instrument->tableAttached())
        return status::noTable;
    instrument->settings[name] = text;
    return status::ok;
}

std::string getOption(const char* key)
{
    // The call counts against faults, but a fault does not change what it returns.
    Call call("getOption");
    if (key == nullptr)
        return "";
    const std::string name = key;
    if (name == "DeviceType")
        return call.m.deviceType;
    if (name == "Version")
        return sdkVersion;
    if (name == "K7TVersion")
        return traxDriverVersion;
    // An unknown key and a missing instrument both give an empty string.
    const Instrument* instrument = call.m.reach();
    return instrument == nullptr ? "" : reported(*instrument, name);
}

int checkKeyPressed()
{
    InstrumentCall call("checkKeyPressed");
    if (call.instrument == nullptr)
        return call.refusal;
    Instrument* instrument = call.instrument;
    const auto now = Clock::now();
    // A press made through the USB side's controls comes first; otherwise the user presses
    // buttonPressAfter after the polling started, and the press reaches the USB side's interrupt endpoint.
    if (!instrument->shared->takePress())
    {
        // Without a configured press delay, only presses made through the USB side are seen.
        if (!instrument->config.buttonPressAfter)
            return status::notPressed;
        // The wait starts at the first poll after the last press, so each press needs its own full
        // delay of polling.
        if (!instrument->pollingSince)
            instrument->pollingSince = now;
        const auto delay =
            std::chrono::milliseconds(scaledMilliseconds(*instrument->config.buttonPressAfter));
        if (now - *instrument->pollingSince < delay)
            return status::notPressed;
        // The simulated press goes through the shared state like a USB-side press and is consumed
        // in the same call.
        instrument->shared->pressButton();
        instrument->shared->takePress();
    }
    instrument->pollingSince.reset();
    ++instrument->presses;
    // Handling steps that wait for this press count can run now, without waiting for the next
    // call.
    instrument->handle(call.m.benchUp, now);
    // Asked to put the instrument on the table once its white base was measured, the user does so
    // before pressing the button.
    if (instrument->whiteBaseMeasured)
    {
        instrument->onTable = true;
        instrument->whiteBaseMeasured = false;
    }
    return status::ok;
}

int checkDeviceConnected()
{
    Call call("checkDeviceConnected");
    if (call.fault)
        return *call.fault;
    return call.m.reach() == nullptr ? status::noDevice : status::ok;
}

int tableGetPosition(float* x, float* y)
{
    InstrumentCall call("tableGetPosition", Reach::Table);
    if (call.instrument == nullptr)
        return call.refusal;
    Instrument* instrument = call.instrument;
    // Checked only after reaching the instrument, so a call with null pointers still counts as a
    // call to it.
    if (x == nullptr || y == nullptr)
        return status::invalidArgument;
    *x = static_cast<float>(instrument->x);
    *y = static_cast<float>(instrument->y);
    return status::ok;
}

int tableMoveTo(float x, float y)
{
    InstrumentCall call("tableMoveTo", Reach::Table);
    if (call.instrument == nullptr)
        return call.refusal;
    Instrument* instrument = call.instrument;
    // Out-of-travel targets are refused before the blocked check, leaving the head and the clock
    // untouched.
    if (!withinTravel(x, y))
        return status::outOfTravel;
    return moveHead(*instrument, x, y, instrument->config.table->moveSpeed);
}

int tableMoveHome()
{
    InstrumentCall call("tableMoveHome", Reach::Table);
    if (call.instrument == nullptr)
        return call.refusal;
    Instrument* instrument = call.instrument;
    return moveHead(*instrument, 0.0, 0.0, instrument->config.table->moveSpeed);
}

int tableScanLine(float x1, float y1, float x2, float y2)
{
    InstrumentCall call("tableScanLine", Reach::Table);
    if (call.instrument == nullptr)
        return call.refusal;
    Instrument* instrument = call.instrument;
    // A scan line needs ScanningReflectance both selected and calibrated.
    if (instrument->mode() != "ScanningReflectance")
        return status::refused;
    if (instrument->calibratedModes.count("ScanningReflectance") == 0)
        return status::notCalibrated;
    if (!withinTravel(x1, y1) || !withinTravel(x2, y2))
        return status::outOfTravel;
    const TableSettings& table = *instrument->config.table;
    // The head first travels to the start at move speed, waits scanDelay, then crosses to the end
    // at scan speed. A blocked table fails on the first leg.
    if (const int moved = moveHead(*instrument, x1, y1, table.moveSpeed); moved != status::ok)
        return moved;
    takeTime(table.scanDelay);
    if (const int moved = moveHead(*instrument, x2, y2, table.scanSpeed); moved != status::ok)
        return moved;
    // One reading covers the whole line.
    instrument->last = reflectanceMeasurement(*instrument);
    ++instrument->scanMeasurements;
    return status::ok;
}

int getTableStatus()
{
    Call call("getTableStatus");
    if (call.fault)
        return *call.fault;
    // Looks at every answering instrument regardless of DeviceType, without counting calls to them
    // or taking hold of them. An attached table wins at once; otherwise a spectrophotometer
    // outranks a colorimeter, in whatever order they are listed.
    int result = tableStatus::nothingConnected;
    for (const auto& instrument : call.m.instruments)
    {
        if (!instrument.answering())
            continue;
        if (instrument.tableAttached())
            return tableStatus::tableWithInstrument;
        if (instrument.isSpectrophotometer())
            result = tableStatus::spectrophotometerDirect;
        else if (result == tableStatus::nothingConnected)
            result = tableStatus::colorimeterDirect;
    }
    return result;
}

int tableStoreWhiteBase(const float* values)
{
    InstrumentCall call("tableStoreWhiteBase", Reach::Table);
    if (call.instrument == nullptr)
        return call.refusal;
    Instrument* instrument = call.instrument;
    if (values == nullptr)
        return status::invalidArgument;
    // Every band is validated before anything is stored. One non-finite value, or one outside (0,
    // 1.5], leaves the previous white base in place.
    Spectrum whiteBase{};
    for (std::size_t band = 0; band < whiteBase.size(); ++band)
    {
        if (!std::isfinite(values[band]) || values[band] <= 0.0f || values[band] > 1.5f)
            return status::invalidArgument;
        whiteBase[band] = values[band];
    }
    instrument->storedWhiteBase = whiteBase;
    // Transfer time in seconds since the epoch, reported later through
    // K7TLastWhiteBaseTransferTime.
    instrument->lastWhiteBaseTransfer = static_cast<unsigned long long>(std::time(nullptr));
    return status::ok;
}

// A snapshot for the bench side: it locks, refreshes and applies handling like an SDK call, but
// counts no call and triggers no fault.
std::optional<InstrumentState> instrumentState(std::size_t index)
{
    std::lock_guard lock(machine().mutex);
    machine().refresh();
    machine().handle();
    if (index >= machine().instruments.size())
        return std::nullopt;
    const Instrument& instrument = machine().instruments[index];
    InstrumentState state;
    state.answering = instrument.answering();
    state.heldBySdk = instrument.shared->heldBySdk();
    state.onTable = instrument.onTable;
    state.x = instrument.x;
    state.y = instrument.y;
    state.spotMeasurements = instrument.spotMeasurements;
    state.scanMeasurements = instrument.scanMeasurements;
    state.storedWhiteBase = instrument.storedWhiteBase;
    state.lastWhiteBaseTransfer = instrument.lastWhiteBaseTransfer;
    return state;
}

} // namespace vistra::bench::sdk
