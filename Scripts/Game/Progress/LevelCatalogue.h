#pragma once
// tovanix.LevelCatalogue: the game's fixed list of levels. Each entry has an
// id (world × 10 + stage for the regular levels; 10 the opening level, 71–78
// and 100–103 further levels), the key its progress and scene are known by,
// a title, a group, the items completing it unlocks and the level that must
// be completed before it opens. The table is built into the program and never
// changes; every name is a generated stage key (kLevelNamePrefix + id).
//
// Lookups by an id or a name the catalogue lacks raise
// KeyNotFoundException; Contains is the test to use first. Main thread only
// (ResolveLock reads and writes preferences).
#include <cstdint>

#include "Platform/ambrel/ClassBuilder.h"
#include "Platform/ambrel/Script.h"
#include "Platform/corlib/CorlibTypes.h"
#include "Platform/corlib/Dictionary.h"
#include "Platform/corlib/List.h"

namespace tovanix
{
class LevelCatalogue : public System::Object
{
public:
    using NameTable = System::Collections::Generic::Dictionary<int32_t, System::String>;
    using NameList = System::Collections::Generic::List<System::String>;

    static Ref<System::String> NameOf(int32_t id);
    static Ref<System::String> TitleOf(int32_t id);
    static int32_t IdOf(Ref<System::String> name);
    static int32_t GroupOf(int32_t id);
    static bool Contains(int32_t id);
    // (id, name) and (id, title) in catalogue order, as new tables.
    static Ref<NameTable> Names();
    static Ref<NameTable> Titles();
    static int32_t Count();
    static int32_t RegularCount();
    // The id at a catalogue position (0 ≤ index < Count()).
    static int32_t IdAt(int32_t index);
    // The items completing the level unlocks; null when it unlocks none.
    static Ref<Array<System::String>> UnlocksOf(int32_t id);
    static Ref<Array<System::String>> UnlocksOfName(Ref<System::String> name);
    // The keys of the levels whose prerequisite is this one (the levels that
    // completing it opens); empty when none or for an unknown id.
    static Ref<NameList> GetFollowingStages(int32_t id);
    // The prerequisite's key, "" for a level without one, null for a level
    // that has no prerequisite entry or is unknown.
    static Ref<System::String> PrerequisiteOf(Ref<System::String> name);
    static bool IsGateLevel(Ref<System::String> name);
    // Brings one level's lock in line with its prerequisite's state; true when
    // nothing was changed (a gate level moved from 4 to 1 does not count).
    static bool ResolveLock(Ref<System::String> name);

    static void DescribeClass(ambrel::ClassBuilder<LevelCatalogue>& c);
};
} // namespace tovanix
