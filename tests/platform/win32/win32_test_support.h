#pragma once
// Shared pieces of the Windows conformance tests. Each expectation is what Windows does; the last error
// is set to a sentinel before a call so that a test proves the call set it (or left it alone).

#include <windows.h>

#include "win32_fixtures.h"

#include <gtest/gtest.h>
#include <string>

namespace win32_test
{

constexpr DWORD sentinel = 0xDEADBEEF;

// A name no other test process uses.
inline std::string uniqueName(const std::string& purpose)
{
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    return "VistraTest_" + purpose + "_" + test->name() + "_" + std::to_string(GetCurrentProcessId());
}

} // namespace win32_test
