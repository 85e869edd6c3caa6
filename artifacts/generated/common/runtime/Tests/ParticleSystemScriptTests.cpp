// The script ParticleSystem over its three natives: play, stop and emit of a
// system and of the particle systems its walk reaches below it.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "Runtime/Mono/ScriptWrapper.h"
#include "Runtime/core/Jobs/JobSystem.h"
#include "Runtime/objects/Tests/GameObjectTestSupport.h"
#include "Runtime/particles/ParticleSystem.h"
#include "Runtime/transform/Transform.h"
#include "Scripts/VeltoEngine/MarkerAttributes.h"
#include "Scripts/VeltoEngine/Particles.h"
#include "artifacts/generated/common/runtime/Tests/IcallTestSupport.h"

namespace
{
using ScriptParticleSystem = VeltoEngine::ParticleSystem;
using VeltoEngine::ParticleSystemStopBehavior;

// The engine class is registered by the natives' tests of this program.

// root (system) -> lit (system) -> spark (system)
//               -> bare (no system) -> hidden (system)
class ParticleSystemScriptTest : public testing::Test
{
protected:
    // The tree is built from the top, since Child needs its parent. The object named bare gets no
    // system and so has no entry in m_Systems; asking Script or Emitting for it would throw from
    // at().
    void SetUp() override
    {
        EnsureIcallWorld();
        m_OwnQueue = !JobSystemExists() && CreateJobSystemQueue(1);
        m_Root = NewScriptTestObject("root");
        m_Objects["root"] = m_Root;
        GameObject* lit = Child("lit", m_Root);
        Child("spark", lit);
        GameObject* bare = Child("bare", m_Root);
        Child("hidden", bare);
        for (const char* name : {"root", "lit", "spark", "hidden"})
            m_Systems[name] = AddSystem(*m_Objects.at(name));
    }
    void TearDown() override
    {
        // The systems are stopped and unlisted while their objects still exist. Only the root is
        // destroyed explicitly, and the queue is released after everything that may have used it.
        for (auto& [name, system] : m_Systems)
        {
            system->Stop(kParticleStopEmittingAndClear);
            system->RemoveFromActiveList();
        }
        DestroyScriptTestObject(m_Root);
        if (m_OwnQueue)
            DestroyJobSystemQueue();
    }

    GameObject* Child(const char* name, GameObject* parent)
    {
        GameObject* child = NewScriptTestObject(name);
        child->GetTransform()->SetParent(parent->GetTransform(), 0);
        m_Objects[name] = child;
        return child;
    }
    ParticleSystem* AddSystem(GameObject& gameObject)
    {
        auto* system = NewTestObject<ParticleSystem>();
        // Must be set before the component is added, so that a system plays only because a test or
        // the walk started it.
        system->GetMainSettings().playOnAwake = false;
        gameObject.AddComponentInternal(system);
        return system;
    }
    ScriptParticleSystem* Script(const char* name)
    {
        auto* self = static_cast<ScriptParticleSystem*>(ScriptWrapperOf(m_Systems.at(name)));
        // This is EXPECT and not ASSERT because gtest's fatal asserts return void and cannot be
        // used in a function that returns a value.
        EXPECT_NE(self, nullptr);
        return self;
    }
    bool Emitting(const char* name)
    {
        const ParticleSystem& system = *m_Systems.at(name);
        // Playing alone is not enough: a system told to stop emitting must not be listed, even
        // while its particles live on.
        return system.IsPlaying() && !system.GetState().stopEmitting;
    }
    // The systems playing and emitting.
    std::string Playing()
    {
        std::string names;
        // The names come in tree order from this list. Iterating m_Systems would give the map's
        // order, hidden lit root spark, and the expected strings would not match.
        for (const char* name : {"root", "lit", "spark", "hidden"})
            if (Emitting(name))
                names += std::string(names.empty() ? "" : " ") + name;
        return names;
    }

    bool m_OwnQueue = false;
    GameObject* m_Root = nullptr;
    std::map<std::string, GameObject*> m_Objects;
    std::map<std::string, ParticleSystem*> m_Systems;
};

TEST_F(ParticleSystemScriptTest, PlayReachesSystemsAlongChildrenThatHaveOneAndAnswersFalse)
{
    // With false only the system itself starts; without arguments the children are included. The
    // object named hidden stays off because its parent has no system, and the walk does not pass
    // through such an object.
    EXPECT_FALSE(Script("root")->Play(false));
    EXPECT_EQ(Playing(), "root");
    EXPECT_FALSE(Script("root")->Play());
    EXPECT_EQ(Playing(), "root lit spark");
    // Started from below a child without a system, the walk reaches it.
    EXPECT_FALSE(Script("hidden")->Play());
    EXPECT_EQ(Playing(), "root lit spark hidden");
}

TEST_F(ParticleSystemScriptTest, StopWithoutArgumentsOnlyStopsEmittingAcrossTheReachedSystems)
{
    // Each system is started directly through the engine, including the one the walk from the root
    // cannot reach, and gets 3 particles. Whatever differs afterwards was done by the script call.
    for (auto& [name, system] : m_Systems)
    {
        system->Play();
        system->Emit(3);
    }
    EXPECT_FALSE(Script("root")->Stop());
    EXPECT_EQ(Playing(), "hidden");
    for (const char* name : {"root", "lit", "spark", "hidden"})
        EXPECT_EQ(m_Systems.at(name)->GetParticleCount(), 3u) << name;

    // False limits the clearing to the root, so its child keeps its 3 particles.
    EXPECT_FALSE(Script("root")->Stop(false, ParticleSystemStopBehavior::StopEmittingAndClear));
    EXPECT_EQ(m_Systems.at("root")->GetParticleCount(), 0u);
    EXPECT_EQ(m_Systems.at("lit")->GetParticleCount(), 3u);

    // Emit does not walk: 3 + 2 = 5 on this system, while the child below it stays at 3.
    Script("lit")->Emit(2);
    EXPECT_EQ(m_Systems.at("lit")->GetParticleCount(), 5u);
    EXPECT_EQ(m_Systems.at("spark")->GetParticleCount(), 3u);
}

TEST_F(ParticleSystemScriptTest, PlayKeepsOneVisitorAndEveryStopMakesItsOwn)
{
    Script("root")->Play();
    // The visitor lives in the script class's statics and may already exist from an earlier test,
    // so only its identity is compared. A later Play on another system, even without children,
    // must reuse the same object.
    Ref<ScriptParticleSystem::SystemVisitor> first = Statics<ScriptParticleSystem>().s_PlayVisitor;
    ASSERT_NE(first.Get(), nullptr);
    Script("lit")->Play(false);
    EXPECT_EQ(Statics<ScriptParticleSystem>().s_PlayVisitor.Get(), first.Get());

    // Two stop visitors with the same behaviour are still separate objects and do not compare
    // equal, so equality cannot be used to recognise a behaviour.
    Ref<ScriptParticleSystem::SystemVisitor> stopA =
        ScriptParticleSystem::NewStopVisitor(ParticleSystemStopBehavior::StopEmitting);
    Ref<ScriptParticleSystem::SystemVisitor> stopB =
        ScriptParticleSystem::NewStopVisitor(ParticleSystemStopBehavior::StopEmitting);
    EXPECT_NE(stopA.Get(), stopB.Get());
    EXPECT_FALSE(stopA->Equals(stopB));
    m_Systems.at("spark")->Emit(1);
    // The visitor is invoked directly, without a walk. Its false answer is what lets a walk go on
    // to the next system, and the particle emitted above survives because this behaviour only ends
    // emission.
    EXPECT_FALSE(stopA->Invoke(Ref<ScriptParticleSystem>(Script("spark"))));
    EXPECT_FALSE(Emitting("spark"));
    EXPECT_EQ(m_Systems.at("spark")->GetParticleCount(), 1u);
}

// A visitor answering true ends the walk at once: the later siblings and the
// children of the one that answered are not visited.
TEST_F(ParticleSystemScriptTest, AVisitorAnsweringTrueEndsTheWalk)
{
    // A static local can be used by the lambda without a capture. It outlives the test, so it is
    // cleared first in case the test is repeated in the same process.
    static std::string s_Visited;
    s_Visited.clear();
    Ref<ScriptParticleSystem::SystemVisitor> visitor = ScriptParticleSystem::SystemVisitor::FromLambda(
        [](Ref<ScriptParticleSystem> system)
        {
            const std::string name = system->get_gameObject()->get_name()->ToUtf8();
            s_Visited += name + " ";
            return name == "lit";
        });
    // The visitor answers false for the root and true for the next system. The walk then returns
    // true without going on to spark.
    EXPECT_TRUE(ScriptParticleSystem::ForEachSystem(Ref<ScriptParticleSystem>(Script("root")), true, visitor));
    EXPECT_EQ(s_Visited, "root lit ");
    // An empty system reference must raise even though the visitor itself is valid.
    RaisedMessage<System::NullReferenceException>(
        [&] { ScriptParticleSystem::ForEachSystem(Ref<ScriptParticleSystem>(), true, visitor); });
}

// The two legacy components carry the note that points older content to the
// particle system; the particle system itself and an emitter subclass do not
// declare it.
TEST_F(ParticleSystemScriptTest, LegacyClassesCarryTheirDeprecationNote)
{
    const std::string note = "This component is part of the legacy particle system, which is deprecated and will be "
                             "removed in a future release. Use the ParticleSystem component instead.";
    // The last two rows show that the note belongs to the declaring class alone: looking it up on
    // a subclass does not fall back to its base.
    struct Row
    {
        ambrel::Class* klass;
        std::string note;
    };
    const Row rows[] = {
        {ambrel::ClassOf<VeltoEngine::ParticleEmitter>(), note},
        {ambrel::ClassOf<VeltoEngine::ParticleAnimator>(), note},
        {ambrel::ClassOf<VeltoEngine::EllipsoidParticleEmitter>(), ""},
        {ambrel::ClassOf<ScriptParticleSystem>(), ""},
    };
    for (const Row& row : rows)
        EXPECT_EQ(VeltoEngine::DeprecationNoteOf(row.klass), row.note) << row.klass->m_Name;
}
} // namespace
