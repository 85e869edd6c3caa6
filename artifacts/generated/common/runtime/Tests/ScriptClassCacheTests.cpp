// The class caches of the engine assembly against the real "VeltoEngine.dll"
// of the test world, which has every class the core cache requires but still
// lacks those of the immediate-mode GUI's cache: their sizes, which misses
// are reported, lookups during a build and rebuilding after the clear list.
#include <string>

#include "Runtime/Mono/ModuleScriptingClasses.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "artifacts/generated/common/runtime/Tests/IcallTestSupport.h"

namespace
{
TEST(ScriptClassCacheTest, RecordsHaveOneWordPerClassAndTwoPerMethod)
{
    const std::pair<size_t, size_t> sizes[] = {
        {sizeof(ScriptingClassCache), 216},   {sizeof(AudioScriptingClasses), 7},
        {sizeof(AnimationScriptingClasses), 17}, {sizeof(TextRenderingScriptingClasses), 7},
        {sizeof(UIScriptingClasses), 2},     {sizeof(IMGUIScriptingClasses), 19},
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
        EXPECT_EQ(log.Count("Unable to find method BeginGUI in [VeltoEngine.dll]VeltoEngine.GUIUtility"), 1u);
        EXPECT_NE(core->assemblyIsEditorAssembly, nullptr);
        for (const std::string& message : log.Errors())
            EXPECT_EQ(message.find("AndroidJNIHelper"), std::string::npos) << message;
        EXPECT_EQ(core->androidJNIHelper, nullptr);
        EXPECT_EQ(gui->guiUtilityBeginGUI.method, nullptr);
        // What the image has is found.
        EXPECT_NE(core->monoBehaviour, nullptr);
        EXPECT_NE(core->setupCoroutineInvokeMoveNext.method, nullptr);
        EXPECT_EQ(core->setupCoroutineInvokeMoveNext.extra, 0u);
    }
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
