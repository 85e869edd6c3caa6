#pragma once
// The game clock as the object model reads it. The clock itself (the time
// manager) belongs to the platform layer, a later module, which installs itself
// here when it is created and removes itself when it is destroyed. Until then
// the clock reads zero: time 0, frame 0.
// Main thread only.
#include <cstdint>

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

// Null removes the source.
void SetGameTimeSource(const GameTimeSource* source);
// Never null: the zero clock when no source is installed.
const GameTimeSource& GetGameTimeSource();
