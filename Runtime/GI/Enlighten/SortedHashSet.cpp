/*
 * Appends hashes cheaply and defers the cost to the first read. Writers only set the two dirty
 * flags through MarkChanged. Readers go through MakeCanonical, which sorts and removes duplicates
 * in place, even from const methods, because the state is mutable. Pointers from begin and end
 * therefore hold only until the next change to the set.
 */
#include "Runtime/GI/Enlighten/SortedHashSet.h"

#include <algorithm>

#include "Runtime/core/Hashing/SpookyHash.h"

void SortedHashSet::Insert(const Hash128& hash)
{
    m_Elements.PushBack(hash);
    MarkChanged();
}

bool SortedHashSet::Erase(const Hash128& hash)
{
    MakeCanonical();
    const Hash128* found = std::lower_bound(m_Elements.begin(), m_Elements.end(), hash, Hash128Less);
    if (found == m_Elements.end() || *found != hash)
        return false;
    const size_t index = static_cast<size_t>(found - m_Elements.begin());
    m_Elements[index] = m_Elements[m_Elements.size() - 1];
    m_Elements.PopBack();
    // The moved last element may now be out of order, so the next lookup has to sort again.
    MarkChanged();
    return true;
}

bool SortedHashSet::Contains(const Hash128& hash) const
{
    MakeCanonical();
    const Hash128* found = std::lower_bound(m_Elements.begin(), m_Elements.end(), hash, Hash128Less);
    return found != m_Elements.end() && *found == hash;
}

void SortedHashSet::Clear()
{
    m_Elements.Clear();
    MarkChanged();
}

void SortedHashSet::InsertAll(const SortedHashSet& other)
{
    for (const Hash128& hash : other)
        m_Elements.PushBack(hash);
    MarkChanged();
}

size_t SortedHashSet::Size() const
{
    MakeCanonical();
    return m_Elements.size();
}

const Hash128* SortedHashSet::begin() const
{
    MakeCanonical();
    return m_Elements.begin();
}

const Hash128* SortedHashSet::end() const
{
    MakeCanonical();
    return m_Elements.end();
}

const Hash128& SortedHashSet::operator[](size_t index) const
{
    MakeCanonical();
    return m_Elements[index];
}

Hash128 SortedHashSet::GetContentHash() const
{
    MakeCanonical();
    if (m_HashStale)
    {
        // Starts from a default hash, so all empty sets share one content hash. Each call feeds
        // the previous result into the next, which makes the value depend on element order and
        // requires the sorted form.
        Hash128 running;
        for (const Hash128& element : m_Elements)
            SpookyHashV2(&element, sizeof(Hash128), running);
        m_ContentHash = running;
        m_HashStale = false;
    }
    return m_ContentHash;
}

void SortedHashSet::MakeCanonical() const
{
    if (!m_NeedsSort)
        return;
    if (m_Elements.size() >= 2)
    {
        std::sort(m_Elements.begin(), m_Elements.end(), Hash128Less);
        Hash128* last = std::unique(m_Elements.begin(), m_Elements.end());
        m_Elements.Resize(static_cast<size_t>(last - m_Elements.begin()));
    }
    m_NeedsSort = false;
}

size_t ComputeSetDifference(const SortedHashSet& present, const SortedHashSet& wanted, dynamic_array<Hash128>& toAdd,
                            dynamic_array<Hash128>& toRemove)
{
    toAdd.Clear();
    toRemove.Clear();
    if (present.GetContentHash() == wanted.GetContentHash())
        return 0;
    const Hash128* p = present.begin();
    const Hash128* w = wanted.begin();
    // Merge walk over two ascending lists: present {1, 3} and wanted {2, 3} give toRemove {1} and
    // toAdd {2}, while 3 advances both sides.
    while (p != present.end() || w != wanted.end())
    {
        if (w == wanted.end() || (p != present.end() && Hash128Less(*p, *w)))
            toRemove.PushBack(*p++);
        else if (p == present.end() || Hash128Less(*w, *p))
            toAdd.PushBack(*w++);
        else
        {
            ++p;
            ++w;
        }
    }
    return toAdd.size() + toRemove.size();
}
