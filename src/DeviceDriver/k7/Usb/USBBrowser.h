#pragma once

// The connected instruments' device paths, in index order, as the driver of this machine lists them.

#include "Utilities/Tools/SmartPointer.h"

#include <list>
#include <string>

namespace Vandrel::DeviceDriver::k7::USB
{

class USBBrowser
{
public:
    virtual ~USBBrowser() = default;
    // The device paths in index order; empty when the enumeration fails.
    virtual std::list<std::string> GetDevices() = 0;
    // Whether GetDevices lists any instrument.
    virtual bool IsAnyVistraConnected() = 0;

    // The browser of this machine: the USBIO one on 64-bit Windows, the maker's driver's otherwise.
    static Vandrel::Utilities::Tools::SmartPointer<USBBrowser> Instance();
};

} // namespace Vandrel::DeviceDriver::k7::USB
