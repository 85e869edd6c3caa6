/*
 * Creates the curve names in slot order, hashes them into a table and answers look-ups from hash
 * to slot. Build must run before HumanCurveIndexFromHash can find anything. Release frees only the
 * names: the hash table stays usable and IsBuilt stays true, while GetName returns null until the
 * next Build.
 */
#include "Runtime/animation/HumanCurveTable.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/animation/sorvik/HumanPose.h"
#include "Runtime/core/Hashing/Crc32.h"

namespace
{
struct HumanCurveEntry
{
    uint32_t slot;
    uint32_t hash;
};

HumanCurveEntry s_HumanCurveEntries[HumanCurveTable::kSlotCount];
bool s_HumanCurveBuilt = false;
std::vector<std::string>* s_HumanCurveNames = nullptr;

// The push order is the slot number, so reordering or inserting a name renumbers all that follow.
// The fixed lists give 14 + 28 + 40 + 24 = 106 names, so the muscles must supply 55 to fill the
// 161 slots Build reads.
std::vector<std::string> MakeHumanCurveNames()
{
    std::vector<std::string> names;
    names.reserve(HumanCurveTable::kSlotCount);
    // Slots 0-13, the range that kLastRootSlot closes.
    for (const char* prefix : {"Motion", "Root"})
    {
        for (const char* axis : {"T.x", "T.y", "T.z", "Q.x", "Q.y", "Q.z", "Q.w"})
            names.push_back(std::string(prefix) + axis);
    }
    for (const char* goal : {"LeftFoot", "RightFoot", "LeftHand", "RightHand"})
    {
        for (const char* axis : {"T.x", "T.y", "T.z", "Q.x", "Q.y", "Q.z", "Q.w"})
            names.push_back(std::string(goal) + axis);
    }
    for (int32_t muscle = 0; muscle < sorvik::kHumanMuscleCount; ++muscle)
        names.push_back(sorvik::HumanMuscleName(muscle));
    // With 55 muscles the fingers start at slot 97; "RightHand.Index.Spread" is then 97 + 20 + 4 +
    // 1 = 122.
    for (const char* hand : {"LeftHand.", "RightHand."})
    {
        for (const char* finger : {"Thumb", "Index", "Middle", "Ring", "Little"})
        {
            for (const char* value : {"1 Stretched", "Spread", "2 Stretched", "3 Stretched"})
                names.push_back(std::string(hand) + finger + "." + value);
        }
    }
    for (const char* bone :
         {"Spine", "Chest", "UpperChest", "Neck", "LeftUpperLeg", "RightUpperLeg", "LeftShoulder", "RightShoulder"})
    {
        for (const char* axis : {"TDOF.x", "TDOF.y", "TDOF.z"})
            names.push_back(std::string(bone) + axis);
    }
    return names;
}
} // namespace

uint32_t HumanCurveNameHash(const char* name)
{
    return Crc32End(Crc32Update(Crc32Begin(), name, std::strlen(name)));
}

void HumanCurveTable::Build()
{
    if (s_HumanCurveNames == nullptr)
        s_HumanCurveNames = new std::vector<std::string>(MakeHumanCurveNames());
    const std::vector<std::string>& names = *s_HumanCurveNames;
    for (int slot = 0; slot < kSlotCount; ++slot)
        s_HumanCurveEntries[slot] = {uint32_t(slot), HumanCurveNameHash(names[size_t(slot)].c_str())};
    // Sorting by hash breaks the link between array position and slot, which is why each entry
    // carries its slot.
    std::sort(std::begin(s_HumanCurveEntries), std::end(s_HumanCurveEntries),
              [](const HumanCurveEntry& a, const HumanCurveEntry& b) { return a.hash < b.hash; });
    s_HumanCurveBuilt = true;
}

void HumanCurveTable::Release()
{
    delete s_HumanCurveNames;
    s_HumanCurveNames = nullptr;
}

bool HumanCurveTable::IsBuilt()
{
    return s_HumanCurveBuilt;
}

const char* HumanCurveTable::GetName(int slot)
{
    if (s_HumanCurveNames == nullptr || slot < 0 || slot >= kSlotCount)
        return nullptr;
    return (*s_HumanCurveNames)[size_t(slot)].c_str();
}

uint32_t HumanCurveIndexFromHash(uint32_t hash)
{
    // Before Build the entries are all zero, and a hash of 0 would wrongly match slot 0.
    if (!s_HumanCurveBuilt)
        return 0xffffffffu;
    for (const HumanCurveEntry& entry : s_HumanCurveEntries)
        if (entry.hash == hash)
            return entry.slot;
    return 0xffffffffu;
}
