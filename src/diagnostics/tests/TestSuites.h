#pragma once
// One suite per kind of instrument, and the detection that builds the suite for what is connected.

#include "k7TestSuite.h"

class VistraDisplaySuite : public k7TestSuite
{
public:
    VistraDisplaySuite();
};

class VistraMonitorSuite : public k7TestSuite
{
public:
    VistraMonitorSuite();
};

class VistraProSuite : public k7TestSuite
{
public:
    VistraProSuite();
};

class TraxSuite : public k7TestSuite
{
public:
    TraxSuite();
};

// The suite of a run when no instrument answers.
class MissingDeviceSuite : public k7TestSuite
{
public:
    MissingDeviceSuite();
};

// Asks the SDK library which instrument is connected (a scanning table, then a colorimeter, then a
// spectrophotometer) and makes the matching suite; the suite belongs to the caller. Leaves the SDK's
// "DeviceType" at the instrument found ("Vistra" when none answers; untouched for a scanning table).
void createSuiteForConnectedDevice(k7TestSuite*& suite);
