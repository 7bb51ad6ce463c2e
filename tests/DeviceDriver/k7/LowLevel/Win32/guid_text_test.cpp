// The interface class texts that discovery reads from the registry on Windows NT 4.

#include "DeviceDriver/k7/LowLevel/Win32/SetupDiCompat.h"
#include "DeviceDriver/k7/LowLevel/Win32/VendorRequestBlock.h"

#include <gtest/gtest.h>

using namespace Vandrel::DeviceDriver::k7::LowLevel;

TEST(Discovery, ParseGuidText)
{
    const GUID driver = DriverInterfaceGuid;
    struct Case
    {
        const char* text;
        bool parsed;
    };
    const Case cases[] = {
        {"{00873FDF-61A8-11D1-AA5E-00C04FB1728B}", true},
        {"{00873fdf-61a8-11d1-aa5e-00c04fb1728b}0", true}, // after the brace nothing is looked at
        {"{873FDF-61A8-11D1-AA5E-00C04FB1728B}", true},    // the first three groups may be shorter
        {"{00873FDF-61A8-11D1-AA5E-00C04FB1728}", false},  // 15 digits in the last two groups
        {"{00873FDF-61A8-11D1-AA5E00-C04FB1728B}", false},
        {"{00873FDF-61A8-11D1-AA5E-00C04FB1728B", false},
        {"{00873FDF-61A8-11D1-AA5E}", false},
        {"{00873FDF-61A8-11D1}", false},
        {"{00873FDF-161A8-11D1-AA5E-00C04FB1728B}", false}, // five digits for a 16-bit field
        {"{00873FDF-61A8-11D1-AA5E-00C04FB1728G}", false},
        {"{-0873FDF-61A8-11D1-AA5E-00C04FB1728B}", false},
        {"00873FDF-61A8-11D1-AA5E-00C04FB1728B", false},
        {"", false},
    };
    for (const Case& item : cases)
    {
        GUID parsed{};
        EXPECT_EQ(ParseGuidText(parsed, item.text), item.parsed) << item.text;
        if (item.parsed && item.text[1] == '0')
        {
            EXPECT_TRUE(parsed == driver) << item.text;
        }
    }
    GUID shortFirst{};
    ASSERT_TRUE(ParseGuidText(shortFirst, "{1-2-3-0405-060708090A0B}"));
    const GUID expected{1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
    EXPECT_TRUE(shortFirst == expected);
}
