#pragma once
// A test fixture whose bench shortens every sleep and time-out a hundredfold; the bench is restored
// afterwards.

#include <bench/bench.h>

#include <gtest/gtest.h>

namespace vistra::testing
{

class ScaledTime : public ::testing::Test
{
protected:
    void SetUp() override
    {
        bench::BenchConfig config;
        config.windows.timeScale = 0.01;
        bench::configure(config);
    }
    void TearDown() override { bench::reset(); }
};

} // namespace vistra::testing
