// The class caches of the engine assembly against the real "VeltoEngine.dll"
// of the test world, which has every class the core cache requires but still
// lacks those of the immediate-mode GUI's cache: their sizes, which misses
// are reported, lookups during a build and rebuilding after the clear list,
// and the animation cache's classes, which the image defines.
#include <string>
#include <vector>

#include "Runtime/Mono/ModuleScriptingClasses.h"
#include "Runtime/Mono/MonoManager.h"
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
        // A required member the image does not have yet is logged once.
        EXPECT_EQ(
            log.Count("Unable to find method GetGUITargetAttrValue in [VeltoEngine.dll]VeltoEngine.GUITargetAttribute"),
            1u);
        EXPECT_NE(core->assemblyIsEditorAssembly, nullptr);
        for (const std::string& message : log.Errors())
            EXPECT_EQ(message.find("AndroidJNIHelper"), std::string::npos) << message;
        EXPECT_EQ(core->androidJNIHelper, nullptr);
        EXPECT_EQ(gui->guiTargetAttributeGetGUITargetAttrValue.method, nullptr);
        EXPECT_NE(gui->sliderState, nullptr);
        EXPECT_NE(gui->guiCallWindowDelegate.method, nullptr);
        EXPECT_NE(gui->guiUtilityBeginGUI.method, nullptr);
        // What the image has is found.
        EXPECT_NE(core->monoBehaviour, nullptr);
        EXPECT_NE(core->setupCoroutineInvokeMoveNext.method, nullptr);
        EXPECT_EQ(core->setupCoroutineInvokeMoveNext.extra, 0u);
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
    IMGUIScriptingClasses* seen = nullptr;
};

void ScriptClassCacheObserveBuild(const LogEntry&, void* userData)
{
    auto* state = static_cast<ScriptClassCacheLookupDuringBuild*>(userData);
    ++state->lookups;
    state->seen = IMGUIScriptingClassesInstance();
}

TEST(ScriptClassCacheTest, ALookupDuringTheBuildFindsTheRecordBeingFilled)
{
    EnsureIcallWorld();
    RunScriptClassCacheClearers();
    ScriptClassCacheLookupDuringBuild state;
    SetLogEntryObserver(&ScriptClassCacheObserveBuild, &state);
    IMGUIScriptingClasses* built = IMGUIScriptingClassesInstance();
    SetLogEntryObserver(nullptr, nullptr);
    ASSERT_GT(state.lookups, 0);
    EXPECT_EQ(state.seen, built);
    EXPECT_EQ(IMGUIScriptingClassesInstance(), built);
}
} // namespace
