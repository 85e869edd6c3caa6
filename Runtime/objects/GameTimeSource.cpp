/*
 * Holds the slot that leads to the game clock, with a clock that reads zero as its fallback.
 * Readers ask the slot on each call.
 */
#include "Runtime/objects/GameTimeSource.h"

namespace
{
class ZeroTimeSource final : public GameTimeSource
{
public:
    double GetFixedTime() const override { return Skipped(); }
    double GetFrameTime() const override { return Skipped(); }
    double GetActiveTime() const override { return Skipped(); }
    int32_t GetFrameCount() const override
    {
        Skipped();
        return 0;
    }

private:
    static double Skipped()
    {
        LogServiceSkippedOnce("GameTimeSource: no GameTime, the game clock reads zero");
        return 0.0;
    }
};

const ZeroTimeSource s_ZeroTimeSource;
// The slot takes a reference to the zero clock, so that clock has to be declared above it.
OwnerServiceSlot<const GameTimeSource> s_GameTimeSlot("GameTime", s_ZeroTimeSource);
} // namespace

OwnerServiceSlot<const GameTimeSource>& GameTimeSourceSlot()
{
    return s_GameTimeSlot;
}

const GameTimeSource& GetGameTimeSource()
{
    return s_GameTimeSlot.Get();
}
