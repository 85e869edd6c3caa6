/*
 * Both the count and the writers walk the strip with a window of three indices and share one
 * degeneracy test, so the count gives exactly the room the writers fill. The rest sends one of two
 * events to the owner of each node in a user list, and can empty the list afterwards.
 */
#include "Runtime/graphics/mesh/StripConversion.h"

#include <cstddef>

#include "Runtime/graphics/mesh/IntrusiveUserList.h"

namespace
{
bool StripPositionIsDegenerate(const uint16_t* s)
{
    return s[0] == s[1] || s[0] == s[2] || s[1] == s[2];
}

template <typename T>
void StripToTriangleListImpl(const uint16_t* strip, int32_t count, T* output)
{
    // With a count below 3, zero and negative included, the condition fails at once and nothing is
    // written.
    for (int32_t i = 0; i + 2 < count; ++i)
    {
        const uint16_t* s = strip + i;
        if (StripPositionIsDegenerate(s))
            continue;
        // The parity comes from i, which also advances over skipped positions: {0, 0, 1, 2} drops
        // i = 0, then i = 1 emits (1, 0, 2).
        const bool odd = (i & 1) != 0;
        *output++ = odd ? s[1] : s[0];
        *output++ = odd ? s[0] : s[1];
        *output++ = s[2];
    }
}
} // namespace

uint32_t CountStripTriangles(const uint16_t* strip, int32_t count)
{
    uint32_t triangles = 0;
    for (int32_t i = 0; i + 2 < count; ++i)
        triangles += StripPositionIsDegenerate(strip + i) ? 0u : 1u;
    return triangles;
}

void StripToTriangleList16(const uint16_t* strip, int32_t count, uint16_t* output)
{
    StripToTriangleListImpl(strip, count, output);
}

void StripToTriangleList32(const uint16_t* strip, int32_t count, uint32_t* output)
{
    StripToTriangleListImpl(strip, count, output);
}

void AppendStripAsTriangleList(const uint16_t* strip, int32_t count, std::vector<uint32_t>& output)
{
    // Taken before the resize, so indices already in the vector stay and the new ones follow them;
    // data() is read only afterwards, because resizing may move the storage.
    const size_t start = output.size();
    output.resize(start + 3u * CountStripTriangles(strip, count), 0u);
    StripToTriangleList32(strip, count, output.data() + start);
}

void NotifyUserList(IntrusiveUserList& list, int32_t event)
{
    if (event != 0 && event != 1)
        return;
    list.ForEach(
        [event](IntrusiveUserListNode& node)
        {
            auto* listener = static_cast<IUserListListener*>(node.owner);
            // A node without an owner is passed over; the return ends only this call of the
            // lambda.
            if (listener == nullptr)
                return;
            if (event == 0)
                listener->OnUserListEvent0();
            else
                listener->OnUserListEvent1();
        });
}

void NotifyAndClearUserList(IntrusiveUserList& list, int32_t event)
{
    // Listeners are told while still linked. The list is emptied even when the event is neither 0
    // nor 1 and nobody was told.
    NotifyUserList(list, event);
    list.UnlinkAll();
}
