/*
 * An override of 0 or more wins over the time manager's count; with neither an override nor a
 * manager the frame number is 0.
 */
#include "Runtime/textrendering/TextFrameClock.h"

#include "Runtime/platform/TimeManager.h"

namespace TextRendering
{
namespace
{
int32_t s_TextFrameOverride = -1;
}

int32_t GetTextFrameCount()
{
    if (s_TextFrameOverride >= 0)
        return s_TextFrameOverride;
    const TimeManager* manager = TimeManagerInstance();
    return manager != nullptr ? manager->GetFrameCount() : 0;
}

void SetTextFrameCountForTests(int32_t frame)
{
    s_TextFrameOverride = frame;
}
} // namespace TextRendering
