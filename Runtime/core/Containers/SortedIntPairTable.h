#pragma once
// A table of {key, value} pairs kept in ascending key order by its owner, searched
// by binary search. Searching an unsorted table is a caller error.
#include <algorithm>
#include <cstdint>
#include <vector>

struct IntPair
{
    int32_t key;
    int32_t value;
};

class SortedIntPairTable
{
public:
    // The first pair with this key, or end().
    const IntPair* Find(int32_t key) const
    {
        const IntPair* first = begin();
        const IntPair* last = end();
        const IntPair* found =
            std::lower_bound(first, last, key, [](const IntPair& pair, int32_t k) { return pair.key < k; });
        return found != last && found->key == key ? found : last;
    }

    const IntPair* begin() const { return m_Pairs.data(); }
    const IntPair* end() const { return m_Pairs.data() + m_Pairs.size(); }

    std::vector<IntPair> m_Pairs;
};
