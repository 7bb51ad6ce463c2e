#pragma once

// The listener thread of a USBIO instrument: reads the interrupt pipe (endpoint 0x84) and reports a
// button press (ButtonPressedMessage) or the loss of the device (DeviceGoneMessage) to its receiver.

#include "DeviceDriver/Generic/EventListener.h"
#include "Utilities/Tools/SmartPointer.h"

#include <usbio/UsbIo.h>

#include <memory>

namespace Vandrel::DeviceDriver::k7::LowLevel
{

class InterruptListener_Win64
{
public:
    // Creates the lock, the start event and the thread's read with its event; a failed event creation is
    // an IOException.
    InterruptListener_Win64();
    // Stops the thread; never throws.
    ~InterruptListener_Win64();
    InterruptListener_Win64(const InterruptListener_Win64&) = delete;
    InterruptListener_Win64& operator=(const InterruptListener_Win64&) = delete;

    // Starts the thread and waits up to 2000 ms until it signals its start, which it does before its
    // 10 ms flush read: a press pending when it returns is not reported. A pipe not set fails at once.
    // Once per listener, after SetPipe: a second Start is refused.
    void Start();
    // Ends the thread: aborts its pending read; safe without a thread and twice. Not from the receiver.
    void Stop();
    bool WasButtonPressed();

    void SetListener(Generic::EventListener* receiver);
    void RemoveListener();
    // The interrupt pipe to read; before Start only.
    void SetPipe(Vandrel::Utilities::Tools::SmartPointer<CUsbIoPipe> interruptPipe);

private:
    class Thread;
    std::shared_ptr<Thread> thread;
    Vandrel::Utilities::Tools::SmartPointer<CUsbIoPipe> pipe;
};

} // namespace Vandrel::DeviceDriver::k7::LowLevel
