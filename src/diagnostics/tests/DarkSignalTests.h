#pragma once
// The two tests of the spectrophotometer's raw dark signal, read directly over USB rather than through
// the SDK library.

#include "k7Test.h"

#include <array>
#include <vector>

// One dark reading: its mean must lie within +-300.
class DarkNoiseTest : public k7Test
{
public:
    DarkNoiseTest();
    unsigned short stepCount() override;
    void runStep(unsigned short step) override;
    bool hasInstruction() override;
    QString instruction() override;
};

// Ten dark readings: the mean over the 128 positions of each position's standard deviation must be
// below 10.
class ElectronicNoiseTest : public k7Test
{
public:
    static constexpr unsigned short readingCount = 10;

    ElectronicNoiseTest();
    unsigned short stepCount() override;
    void runStep(unsigned short step) override;

    // The mean of each position over the ten readings.
    std::vector<double> computeMeans() const;
    // The mean over all positions of each position's sample standard deviation.
    double computeNoise(const std::vector<double>& means) const;

private:
    std::array<std::vector<int>, readingCount> darkReadings;
};
