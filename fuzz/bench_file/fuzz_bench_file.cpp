// The bench file reader on arbitrary bytes: a file is either refused with a BenchFileError or read;
// a bench that was read then carries every SDK operation without a crash, a hang or undefined
// behaviour.

#include "bench/bench.h"
#include "bench/bench_file.h"

#include <VistraTrax.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace
{

// Every option key the program reads or sets, and a value for those it sets.
const char* const readKeys[] = {"DeviceType",
                                "DeviceSubType",
                                "AvailableMeasurementModes",
                                "SerialNumber",
                                "ScreenType",
                                "PhysicalFilter",
                                "Version",
                                "K7TVersion",
                                "K7TSerialNumber",
                                "K7TMoveSpeed",
                                "K7TScanSpeed",
                                "K7TScanDelay",
                                "K7TLastWhiteBaseTransferTime",
                                "K7TFirmwareVersion",
                                "K7TFlash_1001",
                                "2013",
                                "3008",
                                "3014",
                                "10002",
                                "10003",
                                "10004",
                                "10005",
                                "10013"};

void measureIn(const char* mode)
{
    std::array<float, 36> values{};
    setOption("MeasurementMode", mode);
    calibrate();
    triggerMeasurement();
    getColorValues(values.data(), 0);
    getSpectrum(values.data(), 0);
}

void driveEveryOperation()
{
    getTableStatus();
    for (const char* deviceType : {"VistraDisplay", "Vistra"})
    {
        setOption("DeviceType", deviceType);
        checkDeviceConnected();
        for (const char* key : readKeys)
            (void)std::string(getOption(key));
        setOption("PatchIntensity", "Auto");
        setOption("Colorimetric.Illumination", "D50");
        setOption("ColorSpaceDescription.Type", "CIELab");
        setOption("ScreenType", "CRT");
        for (const char* mode :
             {"SingleEmission", "SingleReflectance", "ScanningReflectance", "SingleAmbientLight"})
            measureIn(mode);
        checkKeyPressed();
        checkKeyPressed();
    }
    setOption("K7TEnableElectrostaticFoil", "yes");
    float x = 0.0f;
    float y = 0.0f;
    tableMoveTo(0.0f, 240.0f);
    tableGetPosition(&x, &y);
    tableScanLine(0.0f, 240.0f, -100.0f, 240.0f);
    tableMoveHome();
    std::array<float, 36> whiteBase{};
    whiteBase.fill(0.9f);
    tableStoreWhiteBase(whiteBase.data());
    setOption("Reset", "All");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    vistra::bench::BenchConfig bench;
    try
    {
        bench = vistra::bench::parseBenchText(std::string(reinterpret_cast<const char*>(data), size),
                                              "fuzz.json");
    }
    catch (const vistra::bench::BenchFileError&)
    {
        return 0;
    }
    // The bench's time is not what is tested: table moves, scans and the user's hands take no time.
    bench.windows.timeScale = 1e-9;
    vistra::bench::configure(bench);
    driveEveryOperation();
    return 0;
}
