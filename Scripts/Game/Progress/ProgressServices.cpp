/*
 * Keeps the stage catalogue in three static lists that run in parallel: the same index in ids,
 * names and unlocks describes one stage. Register fills them, Clear empties them together, and the
 * lookups go from id or name to an index and then read the other lists. Searches are linear, and
 * lookups that must succeed raise KeyNotFoundException, while the softer ones answer false, null
 * or an empty list. The end of the code describes SocialCenter to the script runtime as a
 * singleton.
 */
#include "Scripts/Game/Progress/ProgressServices.h"

#include "Scripts/Game/GameSupport.h"

namespace tovanix
{
using StageNames = System::Collections::Generic::List<System::String>;
using StageIds = System::Collections::Generic::List<int32_t>;
using StageUnlocks = System::Collections::Generic::List<Array<int32_t>>;

void LevelCatalogue::StaticConstructor()
{
    s_Statics.names = New<StageNames>();
    s_Statics.ids = New<StageIds>();
    s_Statics.unlocks = New<StageUnlocks>();
}

// An id that is already present is overwritten in place, so its index and the order seen through
// IdAt stay the same. A new id is appended to all three lists; adding to only one of them would
// shift every later stage against its name.
void LevelCatalogue::Register(int32_t id, Ref<System::String> name, Ref<Array<int32_t>> prerequisites)
{
    StaticFields& statics = Statics<LevelCatalogue>();
    const int32_t index = IndexOfId(id);
    if (index >= 0)
    {
        (*statics.names)[index] = name;
        (*statics.unlocks)[index] = prerequisites;
        return;
    }
    statics.ids->Add(id);
    statics.names->Add(name);
    statics.unlocks->Add(prerequisites);
}

void LevelCatalogue::Clear()
{
    StaticFields& statics = Statics<LevelCatalogue>();
    statics.ids->Clear();
    statics.names->Clear();
    statics.unlocks->Clear();
}

int32_t LevelCatalogue::IndexOfId(int32_t id)
{
    return Statics<LevelCatalogue>().ids->IndexOf(id);
}

// Names are not checked for uniqueness by Register: if two stages share one, the lower index wins.
// A null name skips the loop and raises like an unknown one.
int32_t LevelCatalogue::IdOf(Ref<System::String> name)
{
    StaticFields& statics = Statics<LevelCatalogue>();
    for (int32_t index = 0; name.GetObject() != nullptr && index < statics.names->Count(); ++index)
    {
        Ref<System::String> stored = (*statics.names)[index];
        if (stored.GetObject() != nullptr && stored->ContentEquals(name.Get()))
            return (*statics.ids)[index];
    }
    Raise<System::Collections::Generic::KeyNotFoundException>("The given key was not present in the dictionary.");
    return 0;
}

Ref<System::String> LevelCatalogue::NameOf(int32_t id)
{
    const int32_t index = IndexOfId(id);
    if (index < 0)
        Raise<System::Collections::Generic::KeyNotFoundException>("The given key was not present in the dictionary.");
    return (*Statics<LevelCatalogue>().names)[index];
}

bool LevelCatalogue::Contains(int32_t id)
{
    return IndexOfId(id) >= 0;
}

// An unknown id gives a null reference here, where NameOf raises, so callers must test the result
// before reading it.
Ref<Array<int32_t>> LevelCatalogue::UnlocksOf(int32_t id)
{
    const int32_t index = IndexOfId(id);
    return index >= 0 ? (*Statics<LevelCatalogue>().unlocks)[index] : Ref<Array<int32_t>>();
}

// Searches backwards: a stage follows the given id when its own array contains that id. If stages
// 2 and 3 were registered with {1} and {1, 2}, asking for 1 gives both names and asking for 2
// gives only the second.
Ref<System::Collections::Generic::List<System::String>> LevelCatalogue::FollowingStagesOf(int32_t id)
{
    StaticFields& statics = Statics<LevelCatalogue>();
    Ref<StageNames> following = New<StageNames>();
    for (int32_t index = 0; index < statics.ids->Count(); ++index)
    {
        Ref<Array<int32_t>> needs = (*statics.unlocks)[index];
        for (int32_t k = 0; needs.GetObject() != nullptr && k < needs->Count(); ++k)
        {
            if ((*needs)[k] == id)
            {
                following->Add((*statics.names)[index]);
                // One match is enough; without this an id listed twice in the array would add the
                // stage's name twice.
                break;
            }
        }
    }
    return following;
}

int32_t LevelCatalogue::Count()
{
    return Statics<LevelCatalogue>().ids->Count();
}

int32_t LevelCatalogue::IdAt(int32_t index)
{
    return (*Statics<LevelCatalogue>().ids)[index];
}

void LevelCatalogue::DescribeClass(ambrel::ClassBuilder<LevelCatalogue>& c)
{
    c.StaticField("names", &s_Statics.names, ambrel::kFieldPrivate)
        .StaticField("ids", &s_Statics.ids, ambrel::kFieldPrivate)
        .StaticField("unlocks", &s_Statics.unlocks, ambrel::kFieldPrivate)
        .StaticConstructor<&LevelCatalogue::StaticConstructor>()
        .VELTO_METHOD(LevelCatalogue, IdOf)
        .VELTO_METHOD(LevelCatalogue, NameOf)
        .VELTO_METHOD(LevelCatalogue, Contains)
        .VELTO_METHOD(LevelCatalogue, UnlocksOf);
}

void SocialCenter::ReportScore(int64_t, Ref<System::String>)
{
    RaiseNotBuiltYet("SocialCenter::ReportScore");
}

void SocialCenter::DescribeClass(ambrel::ClassBuilder<SocialCenter>& c)
{
    c.Parent<SingletonBehaviour<SocialCenter>>().VELTO_METHOD(SocialCenter, ReportScore,
                                                             ambrel::kMethodPublic | ambrel::kMethodVirtual);
}
} // namespace tovanix
