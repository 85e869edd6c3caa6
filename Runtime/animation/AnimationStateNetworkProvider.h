#pragma once
// How legacy networking reads and writes the states of an Animation: one
// 12-byte record per state {bool enabled at byte 0, float weight at byte 4,
// float time at byte 8}, in state order. Registered as
// ModuleRegistry::AnimationStateNetworkProvider by the Animation class.
#include <cstdint>

class Animation;

class IAnimationStateNetworkProvider
{
public:
    virtual int32_t GetStateCount(Animation& animation) = 0;
    // Writes the first count states; the buffer holds count records.
    virtual void WriteStates(Animation& animation, uint8_t* buffer, int32_t count) = 0;
    virtual void ReadStates(Animation& animation, const uint8_t* buffer, int32_t count) = 0;

protected:
    ~IAnimationStateNetworkProvider() = default;
};

class AnimationStateNetworkProvider final : public IAnimationStateNetworkProvider
{
public:
    static constexpr int32_t kRecordSize = 12;

    // Builds the states first.
    int32_t GetStateCount(Animation& animation) override;
    // A count above the number of states is limited to it.
    void WriteStates(Animation& animation, uint8_t* buffer, int32_t count) override;
    void ReadStates(Animation& animation, const uint8_t* buffer, int32_t count) override;
};
