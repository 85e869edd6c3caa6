#pragma once
// The screen state of this platform that the shell reads and writes: the view's
// drawable size and content orientation, the requested resolution and
// orientation, the allowed orientations. The screen manager completes it.
// Orientation codes: 1 portrait, 2 upside down, 3 landscape left, 4 landscape
// right, 5 automatic rotation (requests only). Main thread only.
#include <cstdint>

struct IPhoneScreenState
{
    int32_t width = 0;
    int32_t height = 0;
    int32_t orientation = 0;
    int32_t requestedWidth = 0; // 0: none requested
    int32_t requestedHeight = 0;
    int32_t requestedOrientation = 0;
    bool orientationChangePending = false;
    int32_t allowedOrientationMask = 0xF; // bit (code - 1)
};

IPhoneScreenState& GetScreenState();
void ResetScreenState();
// Script side: request an orientation (1 to 5) or a resolution.
void RequestOrientation(int32_t orientation);
void RequestResolution(int32_t width, int32_t height);
// Swaps a requested size that contradicts the orientation (portrait codes 1
// and 2 want height >= width, landscape 3 and 4 width >= height); code 5 and a
// missing request never swap.
void MatchRequestedSizeToOrientation(int32_t orientation);
// The view's drawable size and content orientation, as the shell reports
// them: a size that contradicts the orientation turns it by a quarter, the
// requested size is matched to the result and replaces the drawable size
// where one was requested. Answers the orientation stored (0 stores only 0).
int32_t SetScreenSizeAndOrientation(uint32_t width, uint32_t height, int32_t orientation);
// The requested orientation while a request is pending, else the current one.
int32_t GetRequestedOrientation();
// The current size, from the main surface the shell made; cameras whose
// aspect follows the screen recompute it.
void SetCurrentScreenSize(int32_t width, int32_t height);
