#include <gtest/gtest.h>

#include <cmath>

#include "Runtime/objects/BaseObject.h"
#include "Runtime/particles/ParticleEmitter.h"
#include "Scripts/Game/Effects/GuiQuads.h"
#include "Scripts/Game/Effects/ParticleEffects.h"
#include "Scripts/Game/Tests/Effects/EffectComponentsFixture.h"

namespace GameTests
{
namespace
{
using tovanix::HomingSpark;
using tovanix::HomingSparkStream;
using VeltoEngine::Vector3;

class ParticleEffectsTest : public EffectComponentsFixture
{
protected:
    // A stream from the origin to a target at `to`, its sparks drawn by an
    // emitter of its own; Awake has run, Start too at engine time 0.
    Ref<HomingSparkStream> MakeStream(Vector3 to)
    {
        GameObject* origin = MakeObject("Origin");
        GameObject* target = MakeObject("Target");
        ScriptObjectOf(target)->get_transform()->set_position(to);
        m_SparkEmitter = AddEmitter(MakeObject("Sparks"), false);
        Ref<HomingSparkStream> stream = Add<HomingSparkStream>(MakeObject("Stream"));
        stream->origin = ScriptObjectOf(origin);
        stream->target = ScriptObjectOf(target);
        stream->emitter = ScriptEmitter(m_SparkEmitter);
        SetEngineTime(0.0f);
        stream->Start();
        return stream;
    }
    ::ParticleEmitter* m_SparkEmitter = nullptr;
};

TEST_F(ParticleEffectsTest, SparkStreamLaunchesTenASecondAndNeverReusesALiveRecord)
{
    Ref<HomingSparkStream> stream = MakeStream(Vector3(100.0f, 0.0f, 0.0f)); // out of reach
    ASSERT_EQ(stream->sparks->Count(), 100);
    Ref<Array<HomingSpark>> ring = stream->sparks;
    int32_t largest = 0;
    for (int32_t frame = 0; frame < 150; ++frame)
    {
        EXPECT_FALSE((*stream->sparks)[stream->nextSpark]->active) << "frame " << frame;
        AdvanceFrame(0.101f); // just over the launch interval: one launch a frame
        stream->Update();
        largest = std::max(largest, stream->ActiveCount());
    }
    // Ten launches a second for two seconds: 19 after a frame's steps here
    // (the twentieth has just run out), never more than 20.
    EXPECT_GE(largest, 19);
    EXPECT_LE(largest, 20);
    EXPECT_EQ(stream->nextSpark, 50); // 150 launches around a ring of 100
    EXPECT_EQ(stream->sparks.GetObject(), ring.GetObject());

    // A frame not past the interval launches nothing.
    const int32_t before = stream->nextSpark;
    AdvanceFrame(0.05f);
    stream->Update();
    EXPECT_EQ(stream->nextSpark, before);
}

TEST_F(ParticleEffectsTest, SparkFliesStraightForASecondThenTurnsAtMostAStepAndDrawsOneParticleAFrame)
{
    Ref<HomingSparkStream> stream = MakeStream(Vector3(6.0f, 0.0f, 1.5f));
    AdvanceFrame(0.2f);
    stream->Update(); // launches spark 0 and steps it once
    Ref<HomingSpark> spark = (*stream->sparks)[0];
    ASSERT_TRUE(spark->active);
    stream->lastLaunchTime = 1e9f; // no further launches
    Vector3 direction = spark->direction;
    int32_t steps = 1;
    while (spark->active && steps < 200)
    {
        AdvanceFrame(0.05f);
        stream->Update();
        ++steps;
        if (spark->life >= 1.0f)
        {
            EXPECT_NEAR(spark->position.x, 0.0f, 1e-6f);
            EXPECT_NEAR(spark->position.z, 1.5f * (2.0f - spark->life), 1e-4f);
        }
        else if (spark->active)
        {
            const float cosine =
                Vector3::DotProduct(Vector3::NormalizeVector(direction), Vector3::NormalizeVector(spark->direction));
            EXPECT_LE(std::acos(std::min(1.0f, cosine)), 0.14f + 1e-4f);
        }
        direction = spark->direction;
    }
    EXPECT_FALSE(spark->active);
    // One particle per step that did not end the spark, as the stream drew it.
    const LegacyParticleArray& particles = m_SparkEmitter->GetParticles();
    EXPECT_EQ(static_cast<int32_t>(particles.size()), steps - 1);
    for (const LegacyParticle& particle : particles)
    {
        EXPECT_FLOAT_EQ(particle.energy, 0.4f);
        EXPECT_LE(particle.size, 0.5f);
        EXPECT_EQ(particle.color, ColorRGBA32(255, 255, 255, 255));
    }
}

TEST_F(ParticleEffectsTest, SparkReachingItsTargetInItsFirstSecondStopsUnsteered)
{
    Ref<HomingSparkStream> stream = MakeStream(Vector3(0.0f, 0.0f, 1.2f));
    AdvanceFrame(0.2f);
    stream->Update();
    stream->lastLaunchTime = 1e9f;
    Ref<HomingSpark> spark = (*stream->sparks)[0];
    while (spark->active)
    {
        EXPECT_EQ(spark->direction.z, 1.0f);
        AdvanceFrame(0.05f);
        stream->Update();
    }
    // Stopped at the first step inside squared distance 0.2 of the target.
    const float distance = 1.2f - spark->position.z;
    EXPECT_LT(distance * distance, 0.2f);
    EXPECT_GE((distance + 0.075f) * (distance + 0.075f), 0.2f);
    EXPECT_GT(spark->life, 1.0f);
}

TEST_F(ParticleEffectsTest, EmitterLifeTimeSwitchesTheHierarchyOffOnceWhenItRunsOut)
{
    GameObject* root = MakeObject("Effect");
    ::ParticleEmitter* own = AddEmitter(root, true);
    GameObject* child = MakeObject("Child");
    ::ParticleEmitter* nested = AddEmitter(child, true);
    ScriptObjectOf(child)->get_transform()->SetParent(ScriptObjectOf(root)->get_transform(), false);
    Ref<tovanix::EmitterLifeTime> life = Add<tovanix::EmitterLifeTime>(root);
    life->Start();
    life->SetLifeTime(1.5f);
    for (int32_t frame = 0; frame < 2; ++frame)
    {
        AdvanceFrame(0.5f);
        life->Update();
        EXPECT_TRUE(own->GetEmit());
    }
    AdvanceFrame(0.5f);
    life->Update();
    EXPECT_FALSE(own->GetEmit());
    EXPECT_FALSE(nested->GetEmit());
    EXPECT_EQ(life->lifeTime, 0.0f);

    // Switched on again by someone else, the emitters stay on: it acts once.
    own->SetEmit(true);
    AdvanceFrame(0.5f);
    life->Update();
    EXPECT_TRUE(own->GetEmit());
}

TEST_F(ParticleEffectsTest, TowerSellRisesFadesAndThenDestroysItsObject)
{
    GameObject* root = MakeObject("Sold");
    ScriptObjectOf(root)->get_transform()->set_position(Vector3(3.0f, 0.0f, 0.0f));
    GameObject* plate = MakeMeshObject("Plate");
    Ref<tovanix::GUIQuad> quad = Add<tovanix::GUIQuad>(plate);
    quad->size = VeltoEngine::Vector2(2.0f, 1.0f);
    Activate(plate);
    ScriptObjectOf(plate)->get_transform()->SetParent(ScriptObjectOf(root)->get_transform(), false);
    Ref<tovanix::FXTowerSell> sell = Add<tovanix::FXTowerSell>(root);
    sell->Start();
    EXPECT_FLOAT_EQ(ScriptObjectOf(root)->get_transform()->get_position().x, 2.0f); // centred on the plate
    ASSERT_EQ(sell->colors->Count(), 4);

    for (int32_t frame = 0; frame < 19; ++frame)
    {
        AdvanceFrame(0.1f);
        sell->Update();
    }
    EXPECT_NEAR(ScriptObjectOf(root)->get_transform()->get_localScale().y, 1.095f, 1e-4f);
    for (const VeltoEngine::Color colour : Colours(plate))
        EXPECT_NEAR(colour.a, 0.05f, 1e-4f);
    const InstanceID id = root->GetInstanceID();
    AdvanceFrame(0.1f);
    sell->Update();
    RunScriptTestFrame();
    EXPECT_EQ(ResolveInstanceID(id), nullptr);
}
} // namespace
} // namespace GameTests
