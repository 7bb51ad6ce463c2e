#pragma once
// The bench file: a JSON description of the simulated machine (the Windows it pretends to be, its
// screen and the instruments attached to it), named by the environment variable VISTRA_BENCH.

#include "bench/usb_settings.h"

#include <array>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace vistra::bench
{

// What the Windows stand-in reports about the machine.
struct WindowsSettings
{
    std::string version = "5.1"; // major.minor
    unsigned build = 2600;
    std::string servicePack = "Service Pack 2";
    unsigned platformId = 2; // VER_PLATFORM_WIN32_NT
    bool wow64 = true;       // a 32-bit program on 64-bit Windows
    double timeScale = 1.0;  // every sleep and time-out is multiplied by this
    std::string root;        // folder standing for drive C:; empty: a private folder
    std::string registry;    // .reg file holding HKEY_LOCAL_MACHINE; empty: a private file

    unsigned majorVersion() const;
    unsigned minorVersion() const;
};

// A reflectance spectrum: 36 reflectance factors (1 = perfect white) from 380 nm to 730 nm in 10 nm steps.
using Spectrum = std::array<double, 36>;

// A flat spectrum of one reflectance factor.
Spectrum flatSpectrum(double reflectance);

// CIE 1931 xy chromaticity.
struct Chromaticity
{
    double x = 0.0;
    double y = 0.0;
};

// An RGB patch as the program draws it, 0..255 per channel.
using Patch = std::array<int, 3>;

// The screen the instruments measure in emission mode. The program shows its colour patches in a
// fixed order; the screen plays that order (patches), one patch per emission reading, starting again
// at the first patch whenever the emission mode is chosen.
struct ScreenSettings
{
    Chromaticity red{0.640, 0.330};
    Chromaticity green{0.300, 0.600};
    Chromaticity blue{0.150, 0.060};
    Chromaticity white{0.3127, 0.3290};
    double whiteLuminance = 120.0;               // cd/m² of the full white
    double blackLuminance = 0.3;                 // cd/m² of black (glow of the panel)
    double gamma = 2.2;                          // drive level to light: (level / 255) ^ gamma
    std::array<double, 3> channelGains{1, 1, 1}; // a weak channel has a gain below 1
    std::vector<Patch> patches{{255, 255, 255}, {255, 255, 255}, {160, 160, 164}, {0, 0, 0},
                               {255, 0, 0},     {0, 255, 0},     {0, 0, 255}};
};

// The kinds of instrument the bench can attach.
enum class InstrumentKind
{
    Pro,     // spectrophotometer with reflectance and emission modes ("pro")
    Monitor, // its monitor variant, without reflectance mode ("monitor")
    Display, // colorimeter ("display")
    Trax     // scanning table carrying a spectrophotometer ("trax")
};

// Where the user puts the instrument.
enum class Placement
{
    AsAsked, // wherever the program asks: white tile, screen, table
    Away     // left lying on the desk: reflectance calibrations fail, readings see the desk
};

// Where a scanning table's spectrophotometer is plugged in.
enum class Mounting
{
    OnTable,  // on the table
    Direct,   // directly on the computer; the table has no instrument
    WhenAsked // directly at first; moved onto the table once its white base has been measured
};

// The spectrophotometer's lamp.
struct LampSettings
{
    unsigned burningTime = 36000;    // seconds the lamp has burnt
    double intensity = 0.95;         // light output relative to a new lamp
    unsigned integrationTime = 1000; // integration time at the factory calibration
};

// The scanning table of a "trax" entry.
struct TableSettings
{
    std::string serialNumber = "T20417";
    std::string firmwareVersion = "258";                   // (major << 8) | minor, in decimal
    unsigned moveSpeed = 150;                              // mm/s
    unsigned scanSpeed = 50;                               // mm/s
    unsigned scanDelay = 200;                              // ms before a scan starts
    unsigned long long lastWhiteBaseTransfer = 1199145600; // seconds since 1970-01-01 UTC
    Spectrum whiteBase = flatSpectrum(0.92);
    bool blocked = false;                  // the head cannot move
    std::map<unsigned, std::string> flash; // the table's internal parameters by id
};

// One thing the user's hands do with an instrument, once: at a button press or after a time.
struct HandlingStep
{
    // When: just before the user's n-th button press (counted from 1), or this many milliseconds
    // (scaled by the time scale) after the bench came up. Exactly one of the two.
    std::optional<unsigned> beforePress;
    std::optional<unsigned> after;
    // What: plug a "trax" entry's spectrophotometer onto its table (OnTable) or into the computer
    // (Direct); put another instrument of the same kind, with this serial number, in its place.
    std::optional<Mounting> mounting;
    std::optional<std::string> serialNumber;
};

// One attached instrument. Defaults depend on the kind: see forKind().
struct InstrumentConfig
{
    InstrumentKind kind = InstrumentKind::Pro;

    // Identity, as the SDK reports it.
    std::string serialNumber = "1041233";
    std::string subType = "Pro";
    std::string physicalFilter = "2";
    std::vector<std::string> modes{"SingleEmission", "SingleReflectance", "ScanningReflectance",
                                   "SingleAmbientLight", "ScanningAmbientLight"};
    std::string firmwareVersion = "517";
    std::string cpldVersion = "3";
    unsigned spotMeasurements = 2417;
    unsigned scanMeasurements = 318;
    unsigned darkMeasurements = 1290;
    std::optional<LampSettings> lamp = LampSettings{};

    // Measurement model.
    Spectrum whiteTile = flatSpectrum(0.90);
    double drift = 0.0001; // relative change of the signal per measurement since the last calibration
    Placement placement = Placement::AsAsked;

    // The user's hands and faults.
    std::optional<unsigned> buttonPressAfter = 2000; // ms after polling starts; empty: never pressed
    std::optional<unsigned> stopsAnsweringAfter;     // SDK calls it answers; empty: no limit
    std::map<std::string, std::string> options; // option texts reported as given, in place of the model's

    // Scanning table ("trax" only).
    Mounting mounting = Mounting::OnTable;
    std::optional<TableSettings> table;

    // What the user does with the instrument while the program runs, in this order.
    std::vector<HandlingStep> handling;

    // Its USB side: EEPROM, dark signal, scan strip.
    UsbSettings usb;

    // The defaults of a healthy instrument of that kind.
    static InstrumentConfig forKind(InstrumentKind kind);
};

// An SDK operation that returns the given status, from its n-th call on (counted from 1).
struct CallFault
{
    std::string call;
    int status = 1;
    unsigned from = 1;
};

struct BenchConfig
{
    WindowsSettings windows;
    ScreenSettings screen;
    // What is attached, in order. Without an "instruments" key: one healthy Pro.
    std::vector<InstrumentConfig> instruments{InstrumentConfig{}};
    std::vector<CallFault> faults;
    std::vector<UsbFault> usbFaults;
};

// A bench file that cannot be read or holds a wrong key or value; what() names the file and the problem.
class BenchFileError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Parses bench JSON text; sourceName names it in error messages.
BenchConfig parseBenchText(const std::string& text, const std::string& sourceName);
BenchConfig loadBenchFile(const std::string& path);

// The names of the SDK operations, as faults and the call log name them.
const std::vector<std::string>& sdkOperationNames();

} // namespace vistra::bench
