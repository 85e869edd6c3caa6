/*
 * Keeps one process-wide screen record and the rules that hold its sizes and orientation together.
 * Requests are written first and matched to a portrait or landscape code; the shell's report then
 * combines the view's size with the requested one and stores the result. The pending flag decides
 * which orientation readers get, and within this code only a full reset lowers it.
 */
#include "Runtime/platform/ScreenState.h"

#include <utility>

#include "Runtime/platform/ShellGraphicsServices.h"

namespace
{
bool IsPortraitOrientation(int32_t orientation)
{
    return orientation == 1 || orientation == 2;
}
} // namespace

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
    // A code outside 1 to 5 leaves an earlier request as it was.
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
    // Matches against the pending orientation if there is one: 1920 by 1080 under code 1 is kept
    // as 1080 by 1920.
    MatchRequestedSizeToOrientation(GetRequestedOrientation());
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

int32_t SetScreenSizeAndOrientation(uint32_t width, uint32_t height, int32_t orientation)
{
    IPhoneScreenState& s = GetScreenState();
    if (orientation == 0)
    {
        s.orientation = 0;
        return 0;
    }
    // A size that contradicts the orientation turns it by a quarter.
    if ((IsPortraitOrientation(orientation) && width > height) ||
        (!IsPortraitOrientation(orientation) && height > width))
    {
        // Indexed by the reported code, so a 1920 by 1080 view reported as 1 is stored as 3. Codes
        // outside 1 to 4 are not turned.
        static const int32_t kTurned[] = {0, 3, 4, 2, 1};
        if (orientation >= 1 && orientation <= 4)
            orientation = kTurned[orientation];
    }
    const bool portrait = IsPortraitOrientation(orientation);
    if (s.requestedWidth > 0 && s.requestedHeight > 0 && (portrait != (s.requestedHeight > s.requestedWidth)))
        std::swap(s.requestedWidth, s.requestedHeight);
    // Width and height fall back to the reported size separately.
    s.width = s.requestedWidth > 0 ? s.requestedWidth : static_cast<int32_t>(width);
    s.height = s.requestedHeight > 0 ? s.requestedHeight : static_cast<int32_t>(height);
    s.orientation = orientation;
    return orientation;
}

int32_t GetRequestedOrientation()
{
    const IPhoneScreenState& s = GetScreenState();
    return s.orientationChangePending ? s.requestedOrientation : s.orientation;
}

void SetCurrentScreenSize(int32_t width, int32_t height)
{
    IPhoneScreenState& s = GetScreenState();
    s.width = width;
    s.height = height;
    ScreenCameraServiceSlot().Get().ResetScreenCameraAspects();
}
