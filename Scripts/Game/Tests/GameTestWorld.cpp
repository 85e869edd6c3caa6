#include "Scripts/Game/Tests/GameTestWorld.h"

#include "Platform/ambrel/RuntimeApi.h"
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
