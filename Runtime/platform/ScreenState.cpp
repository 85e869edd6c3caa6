#include "Runtime/platform/ScreenState.h"

IPhoneScreenState& GetScreenState()
{
    static IPhoneScreenState state;
    return state;
}

void ResetScreenState() { GetScreenState() = IPhoneScreenState(); }

void RequestOrientation(int32_t orientation)
{
    if (orientation < 1 || orientation > 5)
        return;
    GetScreenState().requestedOrientation = orientation;
    GetScreenState().orientationChangePending = true;
}

void RequestResolution(int32_t width, int32_t height)
{
    GetScreenState().requestedWidth = width;
    GetScreenState().requestedHeight = height;
}
