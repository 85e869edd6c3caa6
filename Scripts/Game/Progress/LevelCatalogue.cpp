/*
 * Answers questions about levels from one constant table, and repairs a level's saved lock state
 * against its prerequisite's. The public methods turn an id or a generated name into a table entry
 * through the find helpers, then build fresh strings or lists from that entry. Names are not
 * stored: CatalogueName derives them from the id, and the same text, with a suffix added, is the
 * preference key of the level's state. ResolveLock is the one method here that reads or writes
 * saved state, through SaveManager; the others depend on the table alone.
 */
#include "Scripts/Game/Progress/LevelCatalogue.h"

#include <array>
#include <string>

#include "Platform/corlib/Exceptions.h"
#include "Scripts/Game/Flow/GameKeys.h"
#include "Scripts/Game/GameSupport.h"
#include "Scripts/Game/Progress/SaveManager.h"

namespace tovanix
{
namespace
{
// No prerequisite entry at all, as opposed to the empty prerequisite (0).
constexpr int32_t kCatalogueNoEntry = -1;
// Both special values are below 1, so ResolveLock can test prerequisite <= 0 for "nothing to wait
// for", while PrerequisiteOf still tells them apart.
constexpr int32_t kCatalogueEmptyPrerequisite = 0;
// The entries past the 18 regular stages: the bonus and gate levels, and the
// sample's boss stage and endless mode (which count towards no completion).
constexpr int32_t kExtraLevelCount = 16;

// One row of the table. The prerequisite has to be the id of another row or one of the two special
// values, because its name and saved state are derived from it without a further lookup.
struct CatalogueEntry
{
    int32_t id;
    int32_t group;
    int32_t unlockCount;
    int32_t prerequisite; // an id, kCatalogueEmptyPrerequisite or kCatalogueNoEntry
};

// Insertion order is the catalogue order every enumeration follows.
// The sample campaign's last stage (the boss's) follows 13, and its endless
// mode opens once the campaign is won.
constexpr int32_t kEndlessId = 15;
// Ids must stay unique: the find helpers stop at the first match, and Names and Titles use the id
// as a dictionary key. Gate levels sit inside the chain, for example 12 opens 71, and 71 opens
// both 13 and 21. A row added or removed also changes RegularCount, unless kExtraLevelCount is
// changed with it.
constexpr std::array<CatalogueEntry, 34> kCatalogueEntries = {{
    {10, 0, 3, kCatalogueEmptyPrerequisite},
    {11, 0, 3, 10},
    {12, 0, 1, 11},
    {13, 0, 0, 71},
    {21, 0, 3, 71},
    {22, 0, 3, 21},
    {23, 0, 2, 74},
    {31, 1, 1, 23},
    {32, 1, 1, 31},
    {33, 1, 0, 32},
    {41, 1, 3, 72},
    {42, 1, 1, 41},
    {43, 1, 0, 42},
    {44, 1, 0, kCatalogueEmptyPrerequisite},
    {51, 2, 2, 42},
    {52, 2, 0, 51},
    {53, 2, 0, 52},
    {61, 2, 1, 73},
    {62, 2, 0, 61},
    {63, 2, 0, 62},
    {100, 2, 0, kCatalogueNoEntry},
    {101, 0, 0, 42},
    {102, 2, 0, 42},
    {103, 2, 0, 63},
    {71, 0, 0, 12},
    {72, 0, 0, 32},
    {73, 0, 0, 52},
    {74, 0, 0, 22},
    {75, 0, 0, kCatalogueNoEntry},
    {76, 0, 0, kCatalogueNoEntry},
    {77, 0, 0, kCatalogueNoEntry},
    {78, 0, 0, kCatalogueNoEntry},
    {14, 0, 0, 13},
    {kEndlessId, 0, 0, 14},
}};

// This text is part of the saved state's key, so a change to its form detaches existing progress
// from its level.
std::string CatalogueName(int32_t id)
{
    // The endless mode is the one stage named rather than numbered.
    if (id == kEndlessId)
        return std::string(keys::kLevelNamePrefix) + "Endless";
    return std::string(keys::kLevelNamePrefix) + std::to_string(id);
}

std::string CatalogueTitle(int32_t id)
{
    // Has to come before the range test, since 15 also lies within 11 to 63 and would otherwise
    // become "World 1 - Stage 5".
    if (id == kEndlessId)
        return "Endless";
    // The tens digit is the world and the units digit the stage: 23 gives "World 2 - Stage 3". The
    // opening level 10 falls outside the range and becomes "Stage 10".
    if (id >= 11 && id <= 63)
        return "World " + std::to_string(id / 10) + " - Stage " + std::to_string(id % 10);
    return "Stage " + std::to_string(id);
}

// The pointer leads into the constant table, so it stays valid for the whole run and must not be
// freed. Null means the id is unknown.
const CatalogueEntry* CatalogueFindId(int32_t id)
{
    for (const CatalogueEntry& entry : kCatalogueEntries)
        if (entry.id == id)
            return &entry;
    return nullptr;
}

// Compares against a name generated for each row in turn, so an exact, case-sensitive match is
// needed and a lookup builds up to 34 strings.
const CatalogueEntry* CatalogueFindName(const std::string& name)
{
    for (const CatalogueEntry& entry : kCatalogueEntries)
        if (CatalogueName(entry.id) == name)
            return &entry;
    return nullptr;
}

const CatalogueEntry& CatalogueRequireId(int32_t id)
{
    const CatalogueEntry* entry = CatalogueFindId(id);
    // Relies on Raise not returning, as the entry is dereferenced straight after.
    if (entry == nullptr)
        Raise<System::Collections::Generic::KeyNotFoundException>(
            ("The level id " + std::to_string(id) + " is not in the level catalogue.").c_str());
    return *entry;
}

// Covers 71 to 74 only; 75 to 78 are further levels without a prerequisite entry and are not
// gates.
bool CatalogueIsGateId(int32_t id)
{
    return id >= 71 && id <= 74;
}

// Passes 0 as the fallback state.
int32_t CatalogueStateOf(const std::string& name)
{
    return SaveManager::ReadIntOrReset((name + keys::kStateSuffix).c_str(), 0);
}

void CatalogueSetState(const std::string& name, int32_t state)
{
    SaveManager::SetInt((name + keys::kStateSuffix).c_str(), state);
}

// Perfect counts as completed too, so callers need not test for both.
bool CatalogueCompleted(int32_t state)
{
    return state == keys::kStatusCompleted || state == keys::kStatusPerfect;
}
} // namespace

Ref<System::String> LevelCatalogue::NameOf(int32_t id)
{
    return Text(CatalogueName(CatalogueRequireId(id).id));
}

Ref<System::String> LevelCatalogue::TitleOf(int32_t id)
{
    return Text(CatalogueTitle(CatalogueRequireId(id).id));
}

int32_t LevelCatalogue::IdOf(Ref<System::String> name)
{
    const CatalogueEntry* entry = name.GetObject() != nullptr ? CatalogueFindName(Utf8(name)) : nullptr;
    if (entry == nullptr)
        Raise<System::Collections::Generic::KeyNotFoundException>(
            ("The level \"" + Utf8(name) + "\" is not in the level catalogue.").c_str());
    return entry->id;
}

int32_t LevelCatalogue::GroupOf(int32_t id)
{
    return CatalogueRequireId(id).group;
}

bool LevelCatalogue::Contains(int32_t id)
{
    return CatalogueFindId(id) != nullptr;
}

Ref<LevelCatalogue::NameTable> LevelCatalogue::Names()
{
    Ref<NameTable> table = New<NameTable>();
    for (const CatalogueEntry& entry : kCatalogueEntries)
        table->Add(entry.id, Text(CatalogueName(entry.id)));
    return table;
}

Ref<LevelCatalogue::NameTable> LevelCatalogue::Titles()
{
    Ref<NameTable> table = New<NameTable>();
    for (const CatalogueEntry& entry : kCatalogueEntries)
        table->Add(entry.id, Text(CatalogueTitle(entry.id)));
    return table;
}

int32_t LevelCatalogue::Count()
{
    return static_cast<int32_t>(kCatalogueEntries.size());
}

int32_t LevelCatalogue::RegularCount()
{
    // 34 rows less 16 extras gives 18.
    return Count() - kExtraLevelCount;
}

int32_t LevelCatalogue::IdAt(int32_t index)
{
    // Position 0 gives id 10 and position 33 gives 15, the endless mode.
    if (index < 0 || index >= Count())
        ambrel::RaiseArgumentOutOfRange("index");
    return kCatalogueEntries[static_cast<size_t>(index)].id;
}

Ref<Array<System::String>> LevelCatalogue::UnlocksOf(int32_t id)
{
    const CatalogueEntry* entry = CatalogueFindId(id);
    // An unknown id gives null here instead of raising, unlike UnlocksOfName, which goes through
    // IdOf first.
    if (entry == nullptr || entry->unlockCount == 0)
        return nullptr;
    Ref<Array<System::String>> items = Array<System::String>::New(entry->unlockCount);
    // Item numbers start at 1: level 23, with a count of 2, gives "Item_23_1" and "Item_23_2".
    for (int32_t k = 0; k < entry->unlockCount; ++k)
        (*items)[k] = Text("Item_" + std::to_string(id) + "_" + std::to_string(k + 1));
    return items;
}

Ref<Array<System::String>> LevelCatalogue::UnlocksOfName(Ref<System::String> name)
{
    return UnlocksOf(IdOf(name));
}

Ref<LevelCatalogue::NameList> LevelCatalogue::GetFollowingStages(int32_t id)
{
    // The id > 0 test keeps 0 and -1 from matching the special prerequisite values. For 42 the
    // result is the names of 43, 51, 101 and 102, in that order.
    Ref<NameList> following = New<NameList>();
    for (const CatalogueEntry& entry : kCatalogueEntries)
        if (entry.prerequisite == id && id > 0)
            following->Add(Text(CatalogueName(entry.id)));
    return following;
}

Ref<System::String> LevelCatalogue::PrerequisiteOf(Ref<System::String> name)
{
    const CatalogueEntry* entry = name.GetObject() != nullptr ? CatalogueFindName(Utf8(name)) : nullptr;
    // So 75 gives null, 10 gives the empty string and 13 gives the name of 71.
    if (entry == nullptr || entry->prerequisite == kCatalogueNoEntry)
        return nullptr;
    if (entry->prerequisite == kCatalogueEmptyPrerequisite)
        return Text("");
    return Text(CatalogueName(entry->prerequisite));
}

bool LevelCatalogue::IsGateLevel(Ref<System::String> name)
{
    const CatalogueEntry* entry = name.GetObject() != nullptr ? CatalogueFindName(Utf8(name)) : nullptr;
    return entry != nullptr && CatalogueIsGateId(entry->id);
}

bool LevelCatalogue::ResolveLock(Ref<System::String> name)
{
    const std::string level = Utf8(name);
    // Done before the state is read below, so the rest of the method sees the gate level as
    // completed.
    if (IsGateLevel(name) && CatalogueStateOf(level) == keys::kStatusPerfect)
        CatalogueSetState(level, keys::kStatusCompleted); // a gate level never stays perfect
    const CatalogueEntry* entry = CatalogueFindName(level);
    if (entry == nullptr || entry->prerequisite <= 0)
        return true;
    const std::string prerequisite = CatalogueName(entry->prerequisite);
    const int32_t state = CatalogueStateOf(level);
    const int32_t prerequisiteState = CatalogueStateOf(prerequisite);
    // States outside 0 to kStatusPerfect are left untouched, along with the prerequisite.
    if (state > keys::kStatusPerfect || state < 0)
        return true;
    if (state == keys::kStatusCompleted || state == keys::kStatusAvailable || state == keys::kStatusPerfect)
    {
        if (CatalogueCompleted(prerequisiteState))
            return true;
        // An open level means its prerequisite was completed somewhere.
        if (CatalogueIsGateId(entry->prerequisite))
        {
            CatalogueSetState(prerequisite, keys::kStatusCompleted);
        }
        else
        {
            // A regular prerequisite is raised to perfect, so the perfect count has to grow with
            // it. If 22 is open while 21 is not completed, 21 becomes perfect and the count rises
            // by one; if 21 is open while 71 is not, 71 merely becomes completed.
            CatalogueSetState(prerequisite, keys::kStatusPerfect);
            SaveManager::SetInt(keys::kPerfectCountKey, SaveManager::ReadIntOrReset(keys::kPerfectCountKey, 0) + 1);
        }
        // Only the direct prerequisite is written. Its own prerequisite is not looked at, so a
        // longer chain needs a call for each level.
        return false;
    }
    // The level is not open yet although its prerequisite is done, so it moves to waiting, not
    // straight to available.
    if (CatalogueCompleted(prerequisiteState))
    {
        CatalogueSetState(level, keys::kStatusWaiting);
        return false;
    }
    return true;
}

void LevelCatalogue::DescribeClass(ambrel::ClassBuilder<LevelCatalogue>& c)
{
    c.VELTO_METHOD(LevelCatalogue, NameOf)
        .VELTO_METHOD(LevelCatalogue, TitleOf)
        .VELTO_METHOD(LevelCatalogue, IdOf)
        .VELTO_METHOD(LevelCatalogue, GroupOf)
        .VELTO_METHOD(LevelCatalogue, Contains)
        .VELTO_METHOD(LevelCatalogue, Names)
        .VELTO_METHOD(LevelCatalogue, Titles)
        .VELTO_METHOD(LevelCatalogue, Count)
        .VELTO_METHOD(LevelCatalogue, RegularCount)
        .VELTO_METHOD(LevelCatalogue, UnlocksOf)
        .VELTO_METHOD(LevelCatalogue, UnlocksOfName)
        .VELTO_METHOD(LevelCatalogue, ResolveLock);
}
} // namespace tovanix
