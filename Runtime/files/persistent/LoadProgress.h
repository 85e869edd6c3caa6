#pragma once
// The progress of a list or file read: each listed item advances it by one
// step, and the callbacks see every object as soon as it has been read.
#include <utility>
#include <vector>

class Object;

struct LoadProgress
{
    using ObjectReadCallback = void (*)(Object* object, void* userData);

    // Receives weight x done / total (1 when total is 0); may be null.
    float* output = nullptr;
    float weight = 1.0f;
    // Callers add their item count before reading.
    float total = 0.0f;
    float done = 0.0f;
    std::vector<std::pair<ObjectReadCallback, void*>> callbacks;

    void Step()
    {
        done = done + 1.0f < total ? done + 1.0f : total;
        if (output != nullptr)
            *output = total == 0.0f ? 1.0f : weight * done / total;
    }
    void ObjectRead(Object* object) const
    {
        for (const auto& callback : callbacks)
            callback.first(object, callback.second);
    }
};
