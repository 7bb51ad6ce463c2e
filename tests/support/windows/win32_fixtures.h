#pragma once
// The fixtures of the Windows conformance tests on Windows: time runs at the machine's speed and there
// is no bench to put back.

#include <gtest/gtest.h>

namespace win32_test
{

using ScaledTime = ::testing::Test;
using BenchRestored = ::testing::Test;

} // namespace win32_test
