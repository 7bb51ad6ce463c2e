// The USBIO browser lists the instruments' USBIO paths in bench order, at most 127 of them.

#include "../../LowLevel/Win64/win64_bench.h"

#include "DeviceDriver/k7/Usb/Win64/USBBrowserImpl_Win64.h"

#include <bench/sdk.h>

#include <gtest/gtest.h>

using Vandrel::DeviceDriver::k7::USB::USBBrowserImpl_Win64;
namespace usb = vistra::bench::usb;

namespace
{

class UsbIoBrowser : public vistra::testing::Win64Bench
{
protected:
    // These are the bench's USBIO paths in bench order, which GetDevices must reproduce exactly.
    static std::list<std::string> UsbIoPaths()
    {
        std::list<std::string> paths;
        for (const usb::DeviceInfo& device : usb::devices())
            paths.push_back(device.usbioPath);
        return paths;
    }

    USBBrowserImpl_Win64 browser;
};

TEST_F(UsbIoBrowser, ListsThePresentInstrumentsInOrder)
{
    // Each pass reconfigures the bench from scratch, and IsAnyVistraConnected must be true exactly
    // when at least one instrument is attached.
    for (const std::size_t attached : {0u, 1u, 2u})
    {
        Configure({}, attached);
        const std::list<std::string> paths = browser.GetDevices();
        EXPECT_EQ(paths.size(), attached);
        EXPECT_EQ(paths, UsbIoPaths());
        EXPECT_EQ(browser.IsAnyVistraConnected(), attached > 0);
    }
    ExpectNothingOpen();
}

TEST_F(UsbIoBrowser, ListsAtMost127)
{
    Configure({}, 130);
    const std::list<std::string> paths = browser.GetDevices();
    ASSERT_EQ(paths.size(), 127u);
    // The last path belongs to device 126, so the first 127 in bench order are kept and the other
    // three are dropped.
    EXPECT_EQ(paths.back(), usb::devices()[126].usbioPath);
}

TEST_F(UsbIoBrowser, StopsAtTheFirstInstrumentItCannotOpen)
{
    Configure({}, 2);
    vistra::bench::sdk::checkDeviceConnected(); // the SDK takes hold of the first
    // The list is empty even though the second instrument is free, so the browser stops at the
    // first failure rather than skipping past it.
    EXPECT_TRUE(browser.GetDevices().empty());
    EXPECT_FALSE(browser.IsAnyVistraConnected());
}

} // namespace
