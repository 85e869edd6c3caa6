#pragma once
// How legacy networking reads and writes the states of an Animation: one
// 12-byte record per state {bool enabled at byte 0, float weight at byte 4,
// float time at byte 8}, in state order. Registered as
// ModuleRegistry::AnimationStateNetworkProvider by the Animation class; the
// interface lives in Runtime/Mono/IAnimation.h.
#include <cstdint>

#include "Runtime/Mono/IAnimation.h"

class Animation;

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
