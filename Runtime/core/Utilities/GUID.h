#pragma once
// A 128-bit identity stored as four 32-bit words ("GUID"); all zero is none.
#include <cstdint>

struct GUID
{
    uint32_t data[4] = {0, 0, 0, 0};

    friend bool operator==(const GUID& a, const GUID& b)
    {
        return a.data[0] == b.data[0] && a.data[1] == b.data[1] && a.data[2] == b.data[2] && a.data[3] == b.data[3];
    }
};
