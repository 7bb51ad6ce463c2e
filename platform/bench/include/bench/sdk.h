#pragma once
// The instruments as the maker's SDK library sees them: the 14 SDK operations over the process-wide
// bench, with the run-time state they change (options, button, lamp, table, counters, stored white
// base). The SDK library is a thin C layer over these; tests may call them directly. Thread-safe.

#include "bench/bench_file.h"

#include <optional>
#include <string>

namespace vistra::bench::sdk
{

// Status values the operations return.
namespace status
{
inline constexpr int ok = 0;
inline constexpr int noDevice = 1;          // no instrument of the current "DeviceType" answers
inline constexpr int invalidArgument = 3;   // null pointer, index other than 0, value out of range
inline constexpr int notPressed = 4;        // checkKeyPressed: no press since the last call
inline constexpr int refused = 5;           // unknown option key or value, a mode the instrument lacks
inline constexpr int notCalibrated = 6;     // a reflectance measurement without calibration in that mode
inline constexpr int noMeasurement = 7;     // values asked for before any measurement
inline constexpr int calibrationFailed = 8; // the calibration target was not where it had to be
inline constexpr int tableBlocked = 9;      // the table's head cannot move
inline constexpr int outOfTravel = 10;      // a table position outside its travel
inline constexpr int noTable = 12;          // a table operation without a table carrying the instrument
inline constexpr int notAvailable = 13;     // no spectrum for this measurement
} // namespace status

// getTableStatus results.
namespace tableStatus
{
inline constexpr int tableWithInstrument = 0;
inline constexpr int nothingConnected = 1;
inline constexpr int spectrophotometerDirect = 2;
inline constexpr int colorimeterDirect = 100;
} // namespace tableStatus

// The table head's travel, in mm; home is (0, 0).
inline constexpr double travelMinX = -300.0;
inline constexpr double travelMaxX = 300.0;
inline constexpr double travelMinY = 0.0;
inline constexpr double travelMaxY = 300.0;

// The version texts of the SDK library itself ("Version", "K7TVersion").
inline constexpr const char* sdkVersion = "4.2.1";
inline constexpr const char* traxDriverVersion = "1.7.0";

int calibrate();
int triggerMeasurement();
int getSpectrum(float* values, int index);
int getColorValues(float* values, int index);
int setOption(const char* key, const char* value);
std::string getOption(const char* key);
int checkKeyPressed();
int checkDeviceConnected();
int tableGetPosition(float* x, float* y);
int tableMoveTo(float x, float y);
int tableMoveHome();
int tableScanLine(float x1, float y1, float x2, float y2);
int getTableStatus();
int tableStoreWhiteBase(const float* values);

// What a test or another stand-in may look at of an attached instrument's run-time state.
struct InstrumentState
{
    bool answering = true;
    bool heldBySdk = false; // the SDK holds the instrument; "Reset" "All" lets it go
    bool onTable = false;   // a "trax" entry's spectrophotometer is on its table
    double x = 0.0;         // table head position
    double y = 0.0;
    unsigned spotMeasurements = 0;
    unsigned scanMeasurements = 0;
    std::optional<Spectrum> storedWhiteBase; // the last white base stored in the table
    unsigned long long lastWhiteBaseTransfer = 0;
};

// The state of the instrument at index (in the bench's "instruments" order); empty when there is none.
std::optional<InstrumentState> instrumentState(std::size_t index);

} // namespace vistra::bench::sdk
