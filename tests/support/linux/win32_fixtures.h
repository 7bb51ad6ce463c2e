#pragma once
// The fixtures of the Windows conformance tests over the stand-in: the bench shortens their sleeps and
// time-outs a hundredfold, and is put back as it was after each test.

#include "../scaled_time.h"

#include <bench/bench.h>

#include <gtest/gtest.h>

namespace win32_test
{

using vistra::testing::ScaledTime;

struct BenchRestored : ::testing::Test
{
    void TearDown() override { vistra::bench::reset(); }
};

} // namespace win32_test
