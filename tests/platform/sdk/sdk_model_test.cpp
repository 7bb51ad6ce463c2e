// The measurement model behind the SDK library: colour values, spectra, lamp, drift, table and faults.

#include "VistraTrax.h"

#include "bench/bench.h"
#include "bench/sdk.h"

#include <array>
#include <cmath>
#include <gtest/gtest.h>
#include <string>

using namespace vistra::bench;
namespace status = vistra::bench::sdk::status;

namespace
{

using Triple = std::array<float, 3>;

// Fixture at time scale 0.0001 that attaches one instrument with optional screen settings and call
// faults, and resets the bench after each test.
class Model : public ::testing::Test
{
protected:
    void TearDown() override { reset(); }

    static void attach(const InstrumentConfig& instrument, ScreenSettings screen = {},
                       std::vector<CallFault> faults = {})
    {
        BenchConfig config;
        config.windows.timeScale = 0.0001;
        config.screen = screen;
        config.instruments = {instrument};
        config.faults = std::move(faults);
        configure(config);
    }

    // Triggers one measurement and reads its three colour values at index 0, expecting both calls
    // to succeed.
    static Triple measure()
    {
        Triple values{};
        EXPECT_EQ(triggerMeasurement(), 0);
        EXPECT_EQ(getColorValues(values.data(), 0), 0);
        return values;
    }

    // Selecting SingleEmission again also restarts the screen patch sequence, as the end of the
    // first test shows.
    static void prepareEmission()
    {
        setOption("MeasurementMode", "SingleEmission");
        setOption("ColorSpaceDescription.Type", "CIEXYZ");
    }

    // Reflectance needs a calibration before a measurement can be triggered; the illumination is
    // set to D50 before the colour space is chosen.
    static void prepareReflectance(const char* space)
    {
        ASSERT_EQ(setOption("MeasurementMode", "SingleReflectance"), 0);
        ASSERT_EQ(calibrate(), 0);
        setOption("Colorimetric.Illumination", "D50");
        setOption("ColorSpaceDescription.Type", space);
    }
};

TEST_F(Model, ScreenPatchesFollowTheProgramsSequenceFromThePrimaries)
{
    // With white at 100 and black at 0, each channel is expected to follow a 2.2 power curve
    // before the sRGB matrix mixes the channels.
    ScreenSettings screen; // sRGB primaries, D65 white
    screen.whiteLuminance = 100.0;
    screen.blackLuminance = 0.0;
    auto display = InstrumentConfig::forKind(InstrumentKind::Display);
    display.drift = 0.0;
    attach(display, screen);
    setOption("DeviceType", "VistraDisplay");
    prepareEmission();

    // white (for the first reading), white, gray (160, 160, 164), black, red, green, blue
    const double gray = 100.0 * std::pow(160.0 / 255.0, 2.2);
    const double grayBlue = 100.0 * std::pow(164.0 / 255.0, 2.2);
    // The first reading is an extra white. White is the D65 point at Y 100, and each primary is
    // 100 times its matrix column; for example, red Y = 100 × 0.2126 = 21.26.
    const Triple expected[] = {{95.047f, 100.0f, 108.883f},
                               {95.047f, 100.0f, 108.883f},
                               {float(0.4124 * gray + 0.3576 * gray + 0.1805 * grayBlue),
                                float(0.2126 * gray + 0.7152 * gray + 0.0722 * grayBlue),
                                float(0.0193 * gray + 0.1192 * gray + 0.9505 * grayBlue)},
                               {0.0f, 0.0f, 0.0f},
                               {41.24f, 21.26f, 1.93f},
                               {35.76f, 71.52f, 11.92f},
                               {18.05f, 7.22f, 95.05f}};
    for (std::size_t patch = 0; patch < std::size(expected); ++patch)
    {
        const Triple xyz = measure();
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(xyz[k], expected[patch][k], 0.05) << "patch " << patch << " k " << k;
    }

    // Choosing the emission mode again starts the sequence again.
    prepareEmission();
    EXPECT_NEAR(measure()[1], 100.0f, 0.01);
}

TEST_F(Model, CalibrationOnTheScreenTakesTheWhitePatch)
{
    ScreenSettings screen;
    screen.channelGains = {0.3, 1.0, 1.0}; // weak red channel
    auto display = InstrumentConfig::forKind(InstrumentKind::Display);
    display.drift = 0.0;
    attach(display, screen);
    setOption("DeviceType", "VistraDisplay");
    prepareEmission();
    // Calibration takes the first white patch, so the next measurement reads the second white,
    // followed by gray, black and red.
    EXPECT_EQ(calibrate(), 0); // on the white patch
    const Triple white = measure();
    measure(); // gray
    measure(); // black
    const Triple red = measure();
    // The expected Y is 0.3 plus 119.7 times the gain-weighted Y row. White sums 0.2126 × 0.3 +
    // 0.7152 + 0.0722 ≈ 0.851, giving about 102.2; red keeps only 0.2126 × 0.3, giving about 7.9.
    EXPECT_NEAR(white[1], 0.3f + 119.7f * (0.2126f * 0.3f + 0.7152f + 0.0722f), 0.05);
    EXPECT_NEAR(red[1], 0.3f + 119.7f * 0.2126f * 0.3f, 0.05);
}

TEST_F(Model, WhiteTileGivesItsLabAndSpectrum)
{
    attach(InstrumentConfig::forKind(InstrumentKind::Pro)); // white tile: 0.90 at every wavelength
    prepareReflectance("CIELab");
    const Triple lab = measure();
    // A neutral tile at 0.9 gives Y/Yn = 0.9, so L* = 116 × 0.9655 − 16 ≈ 96.0, and a* and b* are
    // 0.
    EXPECT_NEAR(lab[0], 116.0 * std::cbrt(0.9) - 16.0, 0.001);
    EXPECT_NEAR(lab[1], 0.0, 0.001);
    EXPECT_NEAR(lab[2], 0.0, 0.001);

    std::array<float, 36> spectrum{};
    ASSERT_EQ(getSpectrum(spectrum.data(), 0), 0);
    for (const float value : spectrum)
        EXPECT_FLOAT_EQ(value, 0.9f);

    // Changing the colour space re-reads the same measurement without a new trigger; XYZ is 0.9
    // times the D50 white.
    setOption("ColorSpaceDescription.Type", "CIEXYZ");
    Triple xyz{};
    ASSERT_EQ(getColorValues(xyz.data(), 0), 0);
    EXPECT_NEAR(xyz[1], 90.0, 0.001);
    EXPECT_NEAR(xyz[0], 0.9 * 96.422, 0.001); // D50
    EXPECT_NEAR(xyz[2], 0.9 * 82.521, 0.001);
}

TEST_F(Model, MeasurementsNeedWhatTheInstrumentHas)
{
    attach(InstrumentConfig::forKind(InstrumentKind::Pro));
    std::array<float, 36> values{};
    // Before any measurement, colour values report noMeasurement; reflectance without calibration
    // reports notCalibrated.
    EXPECT_EQ(getColorValues(values.data(), 0), status::noMeasurement);
    ASSERT_EQ(setOption("MeasurementMode", "SingleReflectance"), 0);
    EXPECT_EQ(triggerMeasurement(), status::notCalibrated);
    ASSERT_EQ(calibrate(), 0);
    ASSERT_EQ(triggerMeasurement(), 0);
    // Only index 0 is accepted here, and a null buffer is refused.
    EXPECT_EQ(getColorValues(values.data(), 1), status::invalidArgument);
    EXPECT_EQ(getColorValues(nullptr, 0), status::invalidArgument);

    setOption("MeasurementMode", "SingleEmission");
    ASSERT_EQ(triggerMeasurement(), 0);
    EXPECT_EQ(getSpectrum(values.data(), 0), status::notAvailable); // the screen's light has no spectrum here

    auto away = InstrumentConfig::forKind(InstrumentKind::Pro);
    // An instrument placed Away cannot calibrate.
    away.placement = Placement::Away;
    attach(away);
    setOption("MeasurementMode", "SingleReflectance");
    EXPECT_EQ(calibrate(), status::calibrationFailed);
}

TEST_F(Model, DriftGrowsWithEveryMeasurementSinceCalibration)
{
    auto drifting = InstrumentConfig::forKind(InstrumentKind::Pro);
    drifting.drift = 0.01;
    attach(drifting);
    prepareReflectance("CIEXYZ");
    // Each measurement after calibration adds 1% of the first reading: 90, then 90 × 1.01 = 90.9,
    // then 90 × 1.02 = 91.8. Calibrating starts the count again at 90.
    EXPECT_NEAR(measure()[1], 90.0, 0.001);
    EXPECT_NEAR(measure()[1], 90.9, 0.001);
    EXPECT_NEAR(measure()[1], 91.8, 0.001);
    ASSERT_EQ(calibrate(), 0);
    EXPECT_NEAR(measure()[1], 90.0, 0.001);
}

TEST_F(Model, LampCountersAreIntegerTexts)
{
    auto dim = InstrumentConfig::forKind(InstrumentKind::Pro);
    // These lamp values read back as integer text through keys 10004 and 3014.
    dim.lamp = LampSettings{360001, 0.6, 1000};
    dim.spotMeasurements = 10;
    attach(dim);
    EXPECT_EQ(std::string(getOption("10004")), "360001");
    EXPECT_EQ(std::string(getOption("3014")), "1000");
    // The expected 1667 is 1000 / 0.6 ≈ 1666.7, rounded.
    EXPECT_EQ(std::string(getOption("10013")), "1667"); // the dim lamp needs a longer integration time
    prepareReflectance("CIELab");
    measure();
    // The count started at 10 from spotMeasurements. The calibration in prepareReflectance left it
    // there, and the one triggered measurement made it 11.
    EXPECT_EQ(std::string(getOption("10002")), "11");

    // With zero intensity, calibration fails.
    dim.lamp->intensity = 0.0; // burnt out
    attach(dim);
    setOption("MeasurementMode", "SingleReflectance");
    EXPECT_EQ(calibrate(), status::calibrationFailed);
}

TEST_F(Model, TableMovesScansAndStoresItsWhiteBase)
{
    attach(InstrumentConfig::forKind(InstrumentKind::Trax));
    float x = -1.0f, y = -1.0f;
    // The table starts at the origin; y 240 lies within travel and y 1000 does not.
    ASSERT_EQ(tableGetPosition(&x, &y), 0);
    EXPECT_EQ(x, 0.0f);
    EXPECT_EQ(y, 0.0f);
    ASSERT_EQ(tableMoveTo(0.0f, 240.0f), 0);
    ASSERT_EQ(tableGetPosition(&x, &y), 0);
    EXPECT_EQ(y, 240.0f);
    EXPECT_EQ(tableMoveTo(0.0f, 1000.0f), status::outOfTravel);

    EXPECT_EQ(setOption("MeasurementMode", "ScanningReflectance"), 0);
    // A scan in ScanningReflectance mode needs a calibration first.
    EXPECT_EQ(tableScanLine(0.0f, 240.0f, -100.0f, 240.0f), status::notCalibrated);
    ASSERT_EQ(calibrate(), 0);
    EXPECT_EQ(setOption("K7TRecognitionAlgorithm", "0"), 0);
    // Scanning from x 0 to −100 leaves the table at the end point and records 319 measurements;
    // moving home then returns x to 0.
    ASSERT_EQ(tableScanLine(0.0f, 240.0f, -100.0f, 240.0f), 0);
    ASSERT_EQ(tableGetPosition(&x, &y), 0);
    EXPECT_EQ(x, -100.0f);
    EXPECT_EQ(sdk::instrumentState(0)->scanMeasurements, 319u);
    ASSERT_EQ(tableMoveHome(), 0);
    EXPECT_EQ(sdk::instrumentState(0)->x, 0.0);

    std::array<float, 36> whiteBase{};
    whiteBase.fill(0.91f);
    // The transfer time starts at a fixed value and rises once a white base is stored. A base
    // holding NaN is refused.
    EXPECT_EQ(std::string(getOption("K7TLastWhiteBaseTransferTime")), "1199145600");
    ASSERT_EQ(tableStoreWhiteBase(whiteBase.data()), 0);
    EXPECT_EQ((*sdk::instrumentState(0)->storedWhiteBase)[35], 0.91f);
    EXPECT_GT(std::stoull(getOption("K7TLastWhiteBaseTransferTime")), 1199145600ull);
    whiteBase[3] = NAN;
    EXPECT_EQ(tableStoreWhiteBase(whiteBase.data()), status::invalidArgument);
    EXPECT_EQ(std::string(getOption("K7TFirmwareVersion")), "258");
    EXPECT_EQ(std::string(getOption("K7TFlash_3001")), "240");
    EXPECT_EQ(std::string(getOption("K7TFlash_1006")), "");
}

TEST_F(Model, BlockedTableNeverMoves)
{
    auto trax = InstrumentConfig::forKind(InstrumentKind::Trax);
    // A blocked table refuses every move, and its position stays at the origin.
    trax.table->blocked = true;
    attach(trax);
    EXPECT_EQ(tableMoveTo(0.0f, 240.0f), status::tableBlocked);
    EXPECT_EQ(tableMoveHome(), status::tableBlocked);
    float x = 1.0f, y = 1.0f;
    ASSERT_EQ(tableGetPosition(&x, &y), 0);
    EXPECT_EQ(y, 0.0f);
}

TEST_F(Model, TableOperationsNeedATableCarryingTheInstrument)
{
    // A Pro has no table, so table calls report noTable and table options read as empty.
    attach(InstrumentConfig::forKind(InstrumentKind::Pro));
    EXPECT_EQ(tableMoveHome(), status::noTable);
    EXPECT_EQ(setOption("K7TEnableElectrostaticFoil", "yes"), status::noTable);
    EXPECT_EQ(std::string(getOption("K7TSerialNumber")), "");
}

TEST_F(Model, SpectrophotometerGoesOntoTheTableAfterItsWhiteBaseWasMeasured)
{
    auto trax = InstrumentConfig::forKind(InstrumentKind::Trax);
    // With WhenAsked mounting, the first press leaves the spectrophotometer direct. It then
    // measures the table's white base of 0.92, and the next press puts it on the table, after
    // which the measured base can be stored.
    trax.mounting = Mounting::WhenAsked;
    trax.buttonPressAfter = 0;
    attach(trax);
    EXPECT_EQ(getTableStatus(), sdk::tableStatus::spectrophotometerDirect);
    ASSERT_EQ(checkKeyPressed(), 0);
    EXPECT_EQ(getTableStatus(), sdk::tableStatus::spectrophotometerDirect);

    prepareReflectance("CIEXYZ");
    ASSERT_EQ(triggerMeasurement(), 0);
    std::array<float, 36> whiteBase{};
    ASSERT_EQ(getSpectrum(whiteBase.data(), 0), 0);
    EXPECT_FLOAT_EQ(whiteBase[0], 0.92f); // the table's white base
    EXPECT_EQ(getTableStatus(), sdk::tableStatus::spectrophotometerDirect);
    ASSERT_EQ(checkKeyPressed(), 0);
    EXPECT_EQ(getTableStatus(), sdk::tableStatus::tableWithInstrument);
    EXPECT_EQ(tableStoreWhiteBase(whiteBase.data()), 0);
}

TEST_F(Model, FaultsMakeCallsFail)
{
    // The fault lets the first calibrate succeed and makes the following two return 42.
    attach(InstrumentConfig::forKind(InstrumentKind::Pro), {}, {{"calibrate", 42, 2}});
    EXPECT_EQ(calibrate(), 0);
    EXPECT_EQ(calibrate(), 42);
    EXPECT_EQ(calibrate(), 42);

    auto tired = InstrumentConfig::forKind(InstrumentKind::Pro);
    // Two calls are answered. From the third call on, the instrument behaves as gone: noDevice,
    // nothing connected and an empty serial.
    tired.stopsAnsweringAfter = 2;
    attach(tired);
    EXPECT_EQ(checkDeviceConnected(), 0);
    EXPECT_EQ(std::string(getOption("SerialNumber")), "1041233");
    EXPECT_EQ(checkKeyPressed(), status::noDevice);
    EXPECT_EQ(checkDeviceConnected(), status::noDevice);
    EXPECT_EQ(getTableStatus(), sdk::tableStatus::nothingConnected);
    EXPECT_EQ(std::string(getOption("SerialNumber")), "");
}

} // namespace
