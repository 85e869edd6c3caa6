// The class caches of the engine assembly against the real "VeltoEngine.dll"
// of the test world, which has every class and method the caches require:
// their sizes, which misses are reported (against a record of the test's own
// naming what the image lacks), lookups during a build, rebuilding after the
// clear list, and the animation cache's classes.
#include <string>
#include <vector>

#include "Runtime/Mono/ModuleScriptingClasses.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptClassCacheHolder.h"
#include "Runtime/Mono/ScriptingBackend.h"
#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "artifacts/generated/common/runtime/Tests/IcallTestSupport.h"

namespace
{
TEST(ScriptClassCacheTest, RecordsHaveOneWordPerClassAndTwoPerMethod)
{
    const std::pair<size_t, size_t> sizes[] = {
        {sizeof(ScriptingClassCache), 216},      {sizeof(AudioScriptingClasses), 7},
        {sizeof(AnimationScriptingClasses), 17}, {sizeof(TextRenderingScriptingClasses), 7},
        {sizeof(UIScriptingClasses), 2},         {sizeof(IMGUIScriptingClasses), 19},
    };
    for (const auto& [bytes, words] : sizes)
        EXPECT_EQ(bytes, words * sizeof(void*));
}

// A record of the test's own: one required and one optional member that the
// image does not have, and one it has.
struct ScriptClassCacheProbeRecord
{
    ScriptMethodHandle missingRequired;
    ScriptingClassPtr missingOptional = nullptr;
    ScriptMethodHandle present;
};
const ScriptClassCacheEntry kProbeEntries[] = {
    {offsetof(ScriptClassCacheProbeRecord, missingRequired), "VeltoEngine", "GUIUtility", "NoSuchMethodForTests", true},
    {offsetof(ScriptClassCacheProbeRecord, missingOptional), "VeltoEngine", "NoSuchClassForTests", nullptr, false},
    {offsetof(ScriptClassCacheProbeRecord, present), "VeltoEngine", "GUIUtility", "BeginGUI", true},
};
using ScriptClassCacheProbe = ScriptClassCacheHolder<ScriptClassCacheProbeRecord, kProbeEntries>;

TEST(ScriptClassCacheTest, RequiredMissesAreLoggedOncePerBuildAndOptionalOnesAreSilent)
{
    EnsureIcallWorld();
    for (int build = 0; build < 2; ++build)
    {
        RunScriptClassCacheClearers();
        EXPECT_EQ(ScriptingClassCacheIfBuilt(), nullptr);
        ScopedLogCapture log;
        ScriptingClassCache* core = ScriptingClassCacheInstance();
        IMGUIScriptingClasses* gui = IMGUIScriptingClassesInstance();
        ASSERT_NE(core, nullptr);
        ASSERT_NE(gui, nullptr);
        // The engine's caches find everything they require, silently.
        EXPECT_TRUE(log.Errors().empty());
        EXPECT_NE(core->assemblyIsEditorAssembly, nullptr);
        EXPECT_EQ(core->androidJNIHelper, nullptr);
        EXPECT_NE(gui->guiTargetAttributeGetGUITargetAttrValue.method, nullptr);
        EXPECT_NE(gui->sliderState, nullptr);
        EXPECT_NE(gui->guiCallWindowDelegate.method, nullptr);
        EXPECT_NE(gui->guiUtilityBeginGUI.method, nullptr);
        EXPECT_NE(core->monoBehaviour, nullptr);
        EXPECT_NE(core->setupCoroutineInvokeMoveNext.method, nullptr);
        EXPECT_EQ(core->setupCoroutineInvokeMoveNext.extra, 0u);

        // A required member the image does not have is logged once per
        // build; an optional one is not.
        ScriptClassCacheProbeRecord* probe = ScriptClassCacheProbe::Instance();
        ASSERT_NE(probe, nullptr);
        EXPECT_EQ(log.Count("Unable to find method NoSuchMethodForTests in [VeltoEngine.dll]VeltoEngine.GUIUtility"),
                  1u);
        EXPECT_EQ(log.Errors().size(), 1u);
        EXPECT_EQ(probe->missingRequired.method, nullptr);
        EXPECT_EQ(probe->missingOptional, nullptr);
        EXPECT_NE(probe->present.method, nullptr);
    }
}

struct AnimationCacheEntry
{
    const char* name;
    ScriptingClassPtr AnimationScriptingClasses::*entry;
};

// Every entry the engine requires, by the name it is looked up under.
const AnimationCacheEntry kRequiredAnimationClasses[] = {
    {"AnimationEvent", &AnimationScriptingClasses::animationEvent},
    {"AnimatorStateInfo", &AnimationScriptingClasses::animatorStateInfo},
    {"AnimatorTransitionInfo", &AnimationScriptingClasses::animatorTransitionInfo},
    {"AnimationClipPlayable", &AnimationScriptingClasses::animationClipPlayable},
    {"AnimationLayerMixerPlayable", &AnimationScriptingClasses::animationLayerMixerPlayable},
    {"AnimationMixerPlayable", &AnimationScriptingClasses::animationMixerPlayable},
    {"AnimationOffsetPlayable", &AnimationScriptingClasses::animationOffsetPlayable},
    {"AnimationPlayable", &AnimationScriptingClasses::animationPlayable},
    {"AnimatorControllerPlayable", &AnimationScriptingClasses::animatorControllerPlayable},
    {"HumanBone", &AnimationScriptingClasses::humanBone},
    {"SharedBetweenAnimatorsAttribute", &AnimationScriptingClasses::sharedBetweenAnimatorsAttribute},
    {"SkeletonBone", &AnimationScriptingClasses::skeletonBone},
    {"StateMachineBehaviour", &AnimationScriptingClasses::stateMachineBehaviour},
};

// A required class the image lacks fails here under its own name, and the
// build logs nothing at all.
TEST(ScriptClassCacheTest, TheAnimationCacheFindsEveryRequiredClass)
{
    EnsureIcallWorld();
    RunScriptClassCacheClearers();
    ScopedLogCapture log;
    AnimationScriptingClasses* classes = AnimationScriptingClassesInstance();
    ASSERT_NE(classes, nullptr);
    for (const AnimationCacheEntry& required : kRequiredAnimationClasses)
        EXPECT_NE(classes->*required.entry, nullptr) << required.name;
    std::vector<std::string> lines;
    for (const CapturedLogEntry& entry : log.Entries())
        lines.push_back(entry.message);
    EXPECT_EQ(lines, std::vector<std::string>{});
    EXPECT_EQ(log.ConsoleText(), "");

    // The kinds the animation module answers for its nodes: the mixers are
    // animation playables and those are playables; the clip and offset
    // playables are handle values; the marker is an attribute.
    ScriptingClassCache* core = ScriptingClassCacheInstance();
    ASSERT_NE(core, nullptr);
    for (ScriptingClassPtr mixer : {classes->animationMixerPlayable, classes->animationLayerMixerPlayable})
    {
        EXPECT_TRUE(IsSubclassOf(mixer, classes->animationPlayable));
        EXPECT_FALSE(IsSubclassOf(classes->animationPlayable, mixer));
    }
    EXPECT_TRUE(IsSubclassOf(classes->animationPlayable, core->playable));
    for (ScriptingClassPtr handleValue :
         {classes->animationClipPlayable, classes->animationOffsetPlayable, classes->animatorControllerPlayable})
        EXPECT_TRUE(ClassIsValueType(handleValue));
    EXPECT_EQ(ClassValueSize(classes->animationClipPlayable), ClassValueSize(classes->animatorControllerPlayable));
    EXPECT_EQ(ClassValueSize(classes->animatorTransitionInfo), 24);
    EXPECT_TRUE(IsSubclassOf(classes->sharedBetweenAnimatorsAttribute,
                             ClassByAssemblyName("mscorlib.dll", "System", "Attribute")));
}

struct ScriptClassCacheLookupDuringBuild
{
    int lookups = 0;
    ScriptClassCacheProbeRecord* seen = nullptr;
};

void ScriptClassCacheObserveBuild(const LogEntry&, void* userData)
{
    auto* state = static_cast<ScriptClassCacheLookupDuringBuild*>(userData);
    ++state->lookups;
    state->seen = ScriptClassCacheProbe::Instance();
}

// The miss's log line runs code that asks for the record while it is being
// filled: it gets that record, not a second build.
TEST(ScriptClassCacheTest, ALookupDuringTheBuildFindsTheRecordBeingFilled)
{
    EnsureIcallWorld();
    RunScriptClassCacheClearers();
    ScriptClassCacheProbe::Instance();
    RunScriptClassCacheClearers();
    ScriptClassCacheLookupDuringBuild state;
    SetLogEntryObserver(&ScriptClassCacheObserveBuild, &state);
    ScriptClassCacheProbeRecord* built = ScriptClassCacheProbe::Instance();
    SetLogEntryObserver(nullptr, nullptr);
    ASSERT_GT(state.lookups, 0);
    EXPECT_EQ(state.seen, built);
    EXPECT_EQ(ScriptClassCacheProbe::Instance(), built);
}
} // namespace
