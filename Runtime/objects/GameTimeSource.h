#pragma once
// The game clock as the object model reads it: an owner service. Owner:
// Runtime/platform (the time manager registers its clock when it is created
// and removes it when it is destroyed). Until then the null object reads zero:
// time 0, frame 0 (logged once). Tests install a clock of their own with
// ScopedOwnerService.
// Main thread only.
#include <cstdint>

#include "Runtime/core/Utilities/OwnerService.h"

class GameTimeSource
{
public:
    virtual ~GameTimeSource() = default;
    // Seconds of game time of the last fixed step.
    virtual double GetFixedTime() const = 0;
    // Seconds of game time of the current frame.
    virtual double GetFrameTime() const = 0;
    // The fixed-step time during the fixed-update step, the frame time otherwise.
    virtual double GetActiveTime() const = 0;
    // The number of the current frame.
    virtual int32_t GetFrameCount() const = 0;
};

OwnerServiceSlot<const GameTimeSource>& GameTimeSourceSlot();
// Never null: the zero clock when no source is registered.
const GameTimeSource& GetGameTimeSource();
