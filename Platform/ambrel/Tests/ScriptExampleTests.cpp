// Compiles the game script shown in Script.h, as written there, and runs it.
#include <gtest/gtest.h>

#include "Platform/ambrel/ClassBuilder.h"
#include "Platform/ambrel/RuntimeApi.h"
#include "Platform/ambrel/Script.h"
#include "Platform/ambrel/Tests/RuntimeTestSupport.h"
#include "Platform/corlib/CorlibTypes.h"
#include "Platform/corlib/Coroutine.h"
#include "Platform/corlib/Delegate.h"

// Stand-ins for the two engine classes the example names; the scripting
// interface itself is not part of the runtime's tests.
namespace VeltoEngine
{
// Has no members of its own: the test only asks whether the field m_Range carries it.
class SerializeField : public System::Attribute
{
};

class MonoBehaviour : public ambrel::EngineObjectWrapper
{
};
} // namespace VeltoEngine

#include "ScriptExample.inc"

namespace
{
void DescribeScriptExampleEngineImage(ambrel::ImageBuilder& image)
{
    image.Add<VeltoEngine::SerializeField>("VeltoEngine", "SerializeField",
                                           [](ambrel::ClassBuilder<VeltoEngine::SerializeField>& c)
                                           { c.Parent<System::Attribute>(); });
    image.Add<VeltoEngine::MonoBehaviour>(
        "VeltoEngine", "MonoBehaviour",
        [](ambrel::ClassBuilder<VeltoEngine::MonoBehaviour>& c)
        { c.Field("m_CachedPtr", &VeltoEngine::MonoBehaviour::m_CachedPtr, ambrel::kFieldPrivate); });
}

// Looks up a method without parameters on the object's own class and invokes it through the
// runtime. A managed exception comes back through the out pointer instead of being thrown here. A
// failed ASSERT_NE leaves only this helper; the calling test goes on.
void ScriptExampleSend(const Ref<Game::Tower>& tower, const char* message)
{
    ambrel::Method* method = RuntimeApiClassGetMethodFromName(tower->GetClass(), message, 0);
    ASSERT_NE(method, nullptr) << message;
    System::Object* exception = nullptr;
    RuntimeApiInvoke(method, tower.Get(), nullptr, &exception);
    EXPECT_EQ(exception, nullptr) << message;
}

TEST(ScriptExampleTest, TheExampleInScriptHeaderRunsAsWritten)
{
    ambrel_test::EnsureTestRuntime();
    // The static initialiser registers and opens the images once per process. The engine image is
    // opened first, because a class can only name a parent that is already registered in a loaded
    // image, and && skips the game image if that fails.
    static bool loaded = []
    {
        RuntimeRegisterImage("ScriptExampleEngine.dll", &DescribeScriptExampleEngineImage);
        RuntimeRegisterImage("ScriptExampleGame.dll", &Game::DescribeGameImage);
        return RuntimeApiDomainAssemblyOpen(RuntimeApiDomainGet(), "ScriptExampleEngine.dll") != nullptr &&
               RuntimeApiDomainAssemblyOpen(RuntimeApiDomainGet(), "ScriptExampleGame.dll") != nullptr;
    }();
    ASSERT_TRUE(loaded);

    ambrel::Class* towerClass = ambrel::ClassOf<Game::Tower>();
    ambrel::Field* range = RuntimeApiClassGetFieldFromName(towerClass, "m_Range");
    ASSERT_NE(range, nullptr);
    EXPECT_TRUE(RuntimeApiFieldHasAttribute(range, ambrel::ClassOf<VeltoEngine::SerializeField>()));

    Ref<Game::Tower> tower = New<Game::Tower>();
    tower->m_Level = 1;
    ScriptExampleSend(tower, "Awake");
    EXPECT_EQ(tower->m_Range, 6.0f);
    ScriptExampleSend(tower, "OnEnable");

    // The subscribed lambda is reachable only through the static event.
    ambrel_test::CollectThoroughly();
    // The event reaches the tower before StartWave returns: the next lines already see the level
    // go from 1 to 2 and the range from 6 to 8.
    Game::WaveSpawner::StartWave(5);
    EXPECT_EQ(tower->m_Level, 2);
    EXPECT_EQ(tower->m_Range, 8.0f);

    // The first MoveNext runs up to a yield and returns true with m_Loaded still false. The second
    // runs to the end, so it returns false and leaves m_Loaded true.
    Ref<System::Collections::IEnumerator> reload = tower->Reload();
    EXPECT_TRUE(reload->MoveNext());
    EXPECT_FALSE(tower->m_Loaded);
    EXPECT_FALSE(reload->MoveNext());
    EXPECT_TRUE(tower->m_Loaded);

    // Once disabled, the tower no longer reacts to a wave, so the level stays at 2.
    ScriptExampleSend(tower, "OnDisable");
    Game::WaveSpawner::StartWave(0);
    EXPECT_EQ(tower->m_Level, 2);
}
} // namespace
