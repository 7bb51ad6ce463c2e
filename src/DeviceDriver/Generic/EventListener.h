#pragma once

namespace Vandrel::DeviceDriver::Generic
{

// Receives what an opened instrument reports on its own: its button and its disconnection.
// Called on the instrument's listener thread; whatever it throws is discarded there.
class EventListener
{
public:
    enum Message
    {
        DeviceGoneMessage = 20010,
        ButtonPressedMessage = 20011,
    };

    virtual ~EventListener() = default;
    virtual void MessageFromDevice(int message, int parameter) = 0;
};

} // namespace Vandrel::DeviceDriver::Generic
