#pragma once
// Made on the stack just before the program talks to the instrument directly over USB: the SDK
// library lets go of the instrument first.

class DeviceContext
{
public:
    DeviceContext();
};
