#pragma once
// The progress classes the battle flow calls: the level catalogue (stage
// number ↔ stage key, and the stages each one needs completed first) and the
// game-centre singleton. The catalogue's own table comes with the progress
// layer; until then it holds what its owner (or a test) registers.
#include <cstdint>

#include "Platform/corlib/Dictionary.h"
#include "Platform/corlib/List.h"
#include "Scripts/Game/Flow/SingletonBehaviour.h"

namespace tovanix
{
class LevelCatalogue : public System::Object
{
public:
    struct StaticFields
    {
        Ref<System::Collections::Generic::List<System::String>> names;
        Ref<System::Collections::Generic::List<int32_t>> ids;
        // Per stage (same index): the stage numbers it needs completed.
        Ref<System::Collections::Generic::List<Array<int32_t>>> unlocks;
    };
    static inline StaticFields s_Statics;
    static void StaticConstructor();

    static void Register(int32_t id, Ref<System::String> name, Ref<Array<int32_t>> prerequisites);
    static void Clear();
    // The stage number of a key; KeyNotFoundException for an unknown key.
    static int32_t IdOf(Ref<System::String> name);
    // The key of a stage number; KeyNotFoundException for an unknown one.
    static Ref<System::String> NameOf(int32_t id);
    static bool Contains(int32_t id);
    // The stages a stage needs completed (null when none).
    static Ref<Array<int32_t>> UnlocksOf(int32_t id);
    // The inverse: keys of the stages that need this one (empty when none).
    static Ref<System::Collections::Generic::List<System::String>> FollowingStagesOf(int32_t id);
    static int32_t Count();
    static int32_t IdAt(int32_t index);

    static void DescribeClass(ambrel::ClassBuilder<LevelCatalogue>& c);

private:
    static int32_t IndexOfId(int32_t id);
};

class SocialCenter : public SingletonBehaviour<SocialCenter>
{
public:
    virtual void ReportScore(int64_t score, Ref<System::String> board);
    static void DescribeClass(ambrel::ClassBuilder<SocialCenter>& c);
};
} // namespace tovanix
