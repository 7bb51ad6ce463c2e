#pragma once

// The listener thread of a USBIO instrument: reads the interrupt pipe (endpoint 0x84) and reports a
// button press (ButtonPressedMessage) or the loss of the device (DeviceGoneMessage) to its receiver.

#include "DeviceDriver/Generic/EventListener.h"
#include "DeviceDriver/k7/LowLevel/ListenerState.h"
#include "Utilities/Multithreading/Mutex.h"
#include "Utilities/Tools/SmartPointer.h"

#include <usbio/UsbIo.h>
#include <windows.h>

#include <cstdint>
#include <memory>

namespace Vandrel::DeviceDriver::k7::LowLevel
{

class InterruptListener_Win64
{
public:
    InterruptListener_Win64();
    // Stops the thread; never throws.
    ~InterruptListener_Win64();
    InterruptListener_Win64(const InterruptListener_Win64&) = delete;
    InterruptListener_Win64& operator=(const InterruptListener_Win64&) = delete;

    // Starts the thread and waits up to 2000 ms until it reads. Once per listener, after SetPipe.
    void Start();
    // Ends the thread: aborts its pending read; safe without a thread and twice. Not from the receiver.
    void Stop();
    bool WasButtonPressed();

    void SetListener(Generic::EventListener* receiver);
    void RemoveListener();
    // The interrupt pipe to read; before Start only.
    void SetPipe(Vandrel::Utilities::Tools::SmartPointer<CUsbIoPipe> interruptPipe);

private:
    // Everything the thread touches. The thread holds its own reference, so that a thread that does not
    // end when stopped can be left running with what it uses.
    struct State
    {
        State();
        ~State();
        State(const State&) = delete;
        State& operator=(const State&) = delete;

        ListenerState GetState();
        void SetState(ListenerState value);
        HANDLE GetThread();
        void SetThread(HANDLE value);
        void SetButtonPressed();

        Vandrel::Utilities::Multithreading::Mutex lock; // guards everything below but pipe
        HANDLE startedEvent = nullptr;                  // auto-reset; set once the thread reads
        HANDLE thread = nullptr;
        ListenerState state = Stopped;
        bool buttonPressed = false;
        Generic::EventListener* listener = nullptr; // borrowed
        CUsbIoPipe* pipe = nullptr;                 // kept alive by the listener's reference
    };

    static DWORD WINAPI ThreadEntry(LPVOID parameter);
    static void Listen(State& state);
    static void DispatchEvent(State& state, bool dataArrived);
    static bool ShouldStop(State& state, bool dataArrived);

    std::shared_ptr<State> shared;
    Vandrel::Utilities::Tools::SmartPointer<CUsbIoPipe> pipe;
};

} // namespace Vandrel::DeviceDriver::k7::LowLevel
