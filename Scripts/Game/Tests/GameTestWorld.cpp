#include "Scripts/Game/Tests/GameTestWorld.h"

#include <atomic>

#include "Platform/ambrel/RuntimeApi.h"
#include "Platform/ambrel/Script.h"
#include "Runtime/Mono/ModuleScriptingClasses.h"
#include "Runtime/Mono/ScriptingClassCache.h"
#include "Runtime/services/ObjectDestruction.h"
#include "Scripts/Game/GameImage.h"

namespace GameTests
{
namespace
{
std::vector<ClassAdder>& GameTestClassAdders()
{
    static std::vector<ClassAdder> s_Adders;
    return s_Adders;
}

std::atomic<int32_t> g_GameTestReachability{0};
int32_t GameTestReachability()
{
    return g_GameTestReachability.load();
}

void DescribeGameTestClasses(ambrel::ImageBuilder& image)
{
    for (ClassAdder adder : GameTestClassAdders())
        adder(image);
}
} // namespace

bool AddTestClasses(ClassAdder adder)
{
    GameTestClassAdders().push_back(adder);
    return true;
}

void EnsureGameTestWorld()
{
    static bool s_Ready = false;
    if (s_Ready)
        return;
    s_Ready = true;
    tovanix::SetGameImageExtension(&DescribeGameTestClasses);
    tovanix::RegisterGameImage();
    EnsureIcallWorld();
    // The engine answers reachability from the machine's network interfaces;
    // tests never depend on the network, so the game sees the answer a test
    // sets (none until then). Registered before any script reads it.
    ambrel::AddInternalCall("VeltoEngine.Application::get_internetReachability", &GameTestReachability);
    // Destroy with a delay goes through the engine's destruction rules.
    RegisterObjectDestructionServices();
    if (RuntimeApiDomainAssemblyOpen(RuntimeApiDomainGet(), tovanix::kGameImageName) == nullptr)
        ADD_FAILURE() << "the game image did not load";
    // The engine's script class caches log the classes the image lacks when
    // first built; build them here, so that those messages never land in the
    // log capture of whichever case happens to run first in a process.
    ScriptingClassCacheInstance();
    AudioScriptingClassesInstance();
    AnimationScriptingClassesInstance();
    TextRenderingScriptingClassesInstance();
    UIScriptingClassesInstance();
    IMGUIScriptingClassesInstance();
}

void SetGameTestReachability(int32_t reachability)
{
    g_GameTestReachability.store(reachability);
}

std::vector<std::string>& Calls()
{
    static std::vector<std::string> s_Calls;
    return s_Calls;
}

GameObject* NativeOf(Ref<VeltoEngine::GameObject> gameObject)
{
    if (gameObject.GetObject() == nullptr || !gameObject->HasLiveNativeObject())
        return nullptr;
    return static_cast<GameObject*>(static_cast<::Object*>(gameObject->NativePointer()));
}
} // namespace GameTests
