/*
 * Creates the USBBrowser for the running system: a new USBBrowserImpl_Win64 when Is64BitOS reports
 * a 64-bit Windows, a new USBBrowserImpl_PC otherwise, each wrapped in a SmartPointer.
 */
#include "DeviceDriver/k7/Usb/USBBrowser.h"

#include "DeviceDriver/k7/Usb/Win32/USBBrowserImpl_PC.h"
#include "DeviceDriver/k7/Usb/Win64/USBBrowserImpl_Win64.h"
#include "Utilities/Exceptions/TraceGuard.h"
#include "Utilities/Tools/SystemHelperWin.h"

namespace Vandrel::DeviceDriver::k7::USB
{

Vandrel::Utilities::Tools::SmartPointer<USBBrowser> USBBrowser::Instance()
{
    VANDREL_TRACED_BEGIN
    using Vandrel::Utilities::Tools::SmartPointer;
    if (Vandrel::Utilities::Tools::Is64BitOS())
        return SmartPointer<USBBrowser>(new USBBrowserImpl_Win64);
    return SmartPointer<USBBrowser>(new USBBrowserImpl_PC);
    VANDREL_TRACED_END
}

} // namespace Vandrel::DeviceDriver::k7::USB
