#include "DeviceDriver/k7/Usb/USBBrowser.h"

#include "DeviceDriver/k7/Usb/Win32/USBBrowserImpl_PC.h"
#include "Utilities/Exceptions/TraceGuard.h"

namespace Vandrel::DeviceDriver::k7::USB
{

Vandrel::Utilities::Tools::SmartPointer<USBBrowser> USBBrowser::Instance()
{
    VANDREL_TRACED_BEGIN
    using Vandrel::Utilities::Tools::SmartPointer;
    return SmartPointer<USBBrowser>(new USBBrowserImpl_PC);
    VANDREL_TRACED_END
}

} // namespace Vandrel::DeviceDriver::k7::USB
