#include "Runtime/platform/ScreenState.h"

IPhoneScreenState& GetScreenState()
{
    static IPhoneScreenState state;
    return state;
}

void ResetScreenState()
{
    GetScreenState() = IPhoneScreenState();
}

void RequestOrientation(int32_t orientation)
{
    if (orientation < 1 || orientation > 5)
        return;
    GetScreenState().requestedOrientation = orientation;
    GetScreenState().orientationChangePending = true;
    MatchRequestedSizeToOrientation(orientation);
}

void RequestResolution(int32_t width, int32_t height)
{
    IPhoneScreenState& s = GetScreenState();
    s.requestedWidth = width;
    s.requestedHeight = height;
    MatchRequestedSizeToOrientation(s.orientationChangePending ? s.requestedOrientation : s.orientation);
}

void MatchRequestedSizeToOrientation(int32_t orientation)
{
    IPhoneScreenState& s = GetScreenState();
    if (s.requestedWidth < 1 || s.requestedHeight < 1)
        return;
    const bool portrait = orientation == 1 || orientation == 2;
    const bool landscape = orientation == 3 || orientation == 4;
    if ((portrait && s.requestedHeight < s.requestedWidth) || (landscape && s.requestedWidth < s.requestedHeight))
    {
        const int32_t width = s.requestedWidth;
        s.requestedWidth = s.requestedHeight;
        s.requestedHeight = width;
    }
}
