#pragma once
// The scanning table: identity and settings of the table and its instrument, foil, moves, position,
// calibration and measurements, and the table's internal flash parameters.

#include "k7Test.h"

class TraxInfoTest : public k7Test
{
public:
    TraxInfoTest();
    unsigned short stepCount() override;
    void runStep(unsigned short step) override;

private:
    // The label of an option key (translated / English); empty for keys without one.
    static QString optionLabel(const QString& key);
    static QString optionLogLabel(const QString& key);

    // "label: value"; asTime shows the value (seconds since 1970 UTC) as a local date and time.
    bool reportOption(const char* key, bool asTime = false);
    bool reportFirmwareVersion();
    // "Pass" for SDK status 0, "Fail" otherwise.
    bool reportResult(int code);
    bool foilTest();
    bool moveTest();
    bool positionTest();
    bool homePositionTest();
    bool spotCalibrationTest();
    bool scanCalibrationTest();
    bool spotMeasurementTest();
    bool scanMeasurementTest();
    bool reportInternalParameters();
    void reportFlashParameter(int id);
    bool calibrationTest(const char* mode);
};
