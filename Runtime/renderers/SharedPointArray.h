// The points of a line or trail: shared by reference with the geometry jobs
// that read them, and copied on write while a job still holds them.
#pragma once

#include <algorithm>

#include "Runtime/core/Containers/DynamicArray.h"
#include "Runtime/core/Containers/ThreadSharedObject.h"
#include "Runtime/memory/MemoryManager.h"

template <typename TPoint>
class SharedPointArray : public ThreadSharedObject
{
public:
    explicit SharedPointArray(MemoryLabel label)
        : m_Items(label)
    {
    }

    // points itself while it holds the only reference; otherwise a copy under
    // the same label, after one reference of points is released.
    static SharedPointArray* Unshare(SharedPointArray* points)
    {
        if (points->GetRefCount() == 1)
            return points;
        const MemoryLabel label = points->GetMemoryLabel();
        SharedPointArray* copy = VELTO_NEW(SharedPointArray, label, label);
        copy->m_Items.Resize(points->m_Items.size(), true);
        std::copy(points->m_Items.begin(), points->m_Items.end(), copy->m_Items.begin());
        points->Unref(label);
        return copy;
    }

    MemoryLabel GetMemoryLabel() const { return m_Items.GetLabel(); }

    dynamic_array<TPoint> m_Items;

private:
    ~SharedPointArray() override = default;
};
