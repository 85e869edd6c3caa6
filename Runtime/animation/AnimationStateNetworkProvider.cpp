/*
 * Copies the enabled flag, weight and time of an Animation's states to and from a flat byte
 * buffer, matching record and state purely by index. Both sides therefore need the same state
 * order, and the buffer must hold a full record for each state copied.
 */
#include "Runtime/animation/AnimationStateNetworkProvider.h"

#include <algorithm>
#include <cstring>

#include "Runtime/animation/Animation.h"

int32_t AnimationStateNetworkProvider::GetStateCount(Animation& animation)
{
    return animation.GetStateCount();
}

void AnimationStateNetworkProvider::WriteStates(Animation& animation, uint8_t* buffer, int32_t count)
{
    const auto& states = animation.GetStates();
    const int32_t written = std::min(count, int32_t(states.size()));
    for (int32_t i = 0; i < written; ++i)
    {
        const AnimationState& state = *states[size_t(i)];
        uint8_t* record = buffer + i * kRecordSize;
        // Clears the padding in bytes 1 to 3 as well, so equal states give equal records.
        std::memset(record, 0, kRecordSize);
        record[0] = state.IsEnabled() ? 1 : 0;
        const float weight = state.GetWeight();
        const float time = float(state.GetTime());
        // Copied with memcpy because the buffer need not be aligned for floats.
        std::memcpy(record + 4, &weight, 4);
        std::memcpy(record + 8, &time, 4);
    }
}

void AnimationStateNetworkProvider::ReadStates(Animation& animation, const uint8_t* buffer, int32_t count)
{
    const auto& states = animation.GetStates();
    const int32_t read = std::min(count, int32_t(states.size()));
    for (int32_t i = 0; i < read; ++i)
    {
        AnimationState& state = *states[size_t(i)];
        const uint8_t* record = buffer + i * kRecordSize;
        float weight;
        float time;
        std::memcpy(&weight, record + 4, 4);
        std::memcpy(&time, record + 8, 4);
        // Enabling a stopped state also restarts its clock, so its next update counts from now.
        state.SetEnabled(record[0] != 0);
        state.SetWeight(weight);
        // SetTime wraps the time and asks the event cursor to search again.
        state.SetTime(double(time));
    }
}
