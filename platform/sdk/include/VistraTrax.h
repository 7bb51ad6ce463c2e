#pragma once
// The instrument maker's SDK library VistraTrax: its 14 operations, C linkage and calling convention.
// Every operation returns 0 on success unless noted. All calls come from one thread.

#ifdef __cplusplus
extern "C"
{
#endif

    // Calibrates in the current "MeasurementMode".
    int calibrate(void);
    // Takes one measurement in the current mode.
    int triggerMeasurement(void);
    // Fills 36 spectral values of the last measurement (index 0).
    int getSpectrum(float* values, int index);
    // Fills 3 values of the last measurement in the space set by "ColorSpaceDescription.Type" (index 0).
    int getColorValues(float* values, int index);
    // Sets an option; nonzero: refused (for example a mode the instrument lacks).
    int setOption(const char* key, const char* value);
    // The option's value, never null; empty: not available. The next call may overwrite the text.
    const char* getOption(const char* key);
    // 0: the button was pressed since the last call; 4: not pressed; other: error.
    int checkKeyPressed(void);
    // 0: an instrument of the current "DeviceType" answers.
    int checkDeviceConnected(void);
    // The table head's position.
    int tableGetPosition(float* x, float* y);
    int tableMoveTo(float x, float y);
    int tableMoveHome(void);
    // A scanning measurement along a line.
    int tableScanLine(float x1, float y1, float x2, float y2);
    // 0: a table with an instrument is present; 2 or 100: an instrument is connected directly, no table.
    int getTableStatus(void);
    // Stores 36 white-base spectral values in the table.
    int tableStoreWhiteBase(const float* values);
#ifdef __cplusplus
}
#endif
