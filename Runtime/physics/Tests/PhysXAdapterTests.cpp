/*
 * Checks the adapters between the engine and PhysX, and then the kit itself, against exact
 * numbers. The stream test writes into memory the stream owns and reads from memory the caller
 * owns. The error test feeds messages to the shared error stream and reads what reached the log
 * through a ScopedLogCapture. The contact test builds its own scene, steps it by hand and reads
 * the reports its callback object collected. Both the error test and the contact test need the
 * physics manager to exist first.
 */
#include "Runtime/physics/PhysXAdapters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Runtime/physics/Tests/PhysicsTestSupport.h"

TEST(PhysXAdapterTest, OwnedStreamsGrowByTheRuleAndReadsStopAtTheLength)
{
    struct GrowthCase
    {
        uint32_t write;
        uint32_t length;
    };
    // A small write grows by 4096; a large one by twice itself; a write that
    // exactly fills what is left still grows.
    for (const GrowthCase c : {GrowthCase{5000, 10000}, GrowthCase{100, 4096}, GrowthCase{0, 4096}})
    {
        // With a null buffer the stream allocates its own memory and may grow; the reader below is
        // given a buffer and so only borrows it.
        MemoryStream stream(nullptr, 0, kMemPhysics);
        std::vector<uint8_t> bytes(c.write, 7);
        EXPECT_EQ(stream.write(bytes.data(), c.write), c.write);
        EXPECT_EQ(stream.GetLength(), c.length) << c.write;
        EXPECT_EQ(stream.GetWrittenSize(), c.write);
    }
    MemoryStream exact(nullptr, 100, kMemPhysics);
    std::vector<uint8_t> hundred(100, 1);
    exact.write(hundred.data(), 100);
    // The 100 bytes fill the stream exactly, and twice 100 is less than 4096, so it grows by 4096:
    // 100 + 4096 = 4196.
    EXPECT_EQ(exact.GetLength(), 4196u);

    std::vector<uint8_t> source(100);
    for (size_t i = 0; i < source.size(); ++i)
        source[i] = static_cast<uint8_t>(i);
    MemoryStream reader(source.data(), 100, kMemPhysics);
    EXPECT_FALSE(reader.OwnsBuffer());
    // Each source byte holds its own index, so a read from 95 finds five bytes left, 95 to 99, and
    // returns 5 although 10 were asked for.
    reader.SetReadPosition(95);
    uint8_t out[10] = {};
    EXPECT_EQ(reader.read(out, 10), 5u);
    EXPECT_EQ(reader.GetReadPosition(), 100u);
    EXPECT_EQ(out[0], 95);
    EXPECT_EQ(out[4], 99);
    // Caller memory is never written.
    EXPECT_EQ(reader.write(out, 1), 0u);
    EXPECT_EQ(source[0], 0);
}

TEST(PhysXAdapterTest, KitErrorsAreFilteredPrefixedAndCut)
{
    EnsurePhysicsTestManager();
    ErrorStream& stream = GetPhysicsErrorStream();
    {
        ScopedLogCapture capture;
        stream.reportError(128, "slow path", "kit.cpp", 3);
        stream.reportError(2, "debug warning", "kit.cpp", 3);
        // Entries() covers every log mode, so neither code may leave even a plain log line.
        EXPECT_TRUE(capture.Entries().empty());
    }
    {
        ScopedLogCapture capture;
        const std::string huge(12000, 'x');
        stream.reportError(4, huge.c_str(), "kit.cpp", 7);
        ASSERT_EQ(capture.Errors().size(), 1u);
        const std::string logged = capture.Errors()[0];
        // The prefix with its trailing space takes 16 characters, so 10223 of the 12000 x's
        // survive the cut.
        EXPECT_EQ(logged.size(), 10239u);
        // A reverse search from position 0 can match only at the start, which makes this a prefix
        // check.
        EXPECT_EQ(logged.rfind("[Physics.PhysX] xxx", 0), 0u);
        EXPECT_EQ(capture.Entries()[0].line, 7);
    }
    {
        ScopedLogCapture capture;
        stream.reportError(1, "info", "kit.cpp", 1);
        const std::vector<CapturedLogEntry> entries = capture.Entries();
        // Code 1 is logged twice, first as a plain log entry and then as a prefixed error, and the
        // order matters here.
        ASSERT_EQ(entries.size(), 2u);
        EXPECT_EQ(entries[0].mode, static_cast<uint32_t>(kLogModeLog));
        EXPECT_EQ(entries[1].mode, static_cast<uint32_t>(kLogModeError));
        EXPECT_EQ(entries[1].message, "[Physics.PhysX] info");
    }
    {
        PhysicsManager& manager = EnsurePhysicsTestManager();
        manager.m_ReportKitErrors = false;
        ScopedLogCapture capture;
        // Code 4 was logged as an error above, so silence here comes from the flag alone.
        stream.reportError(4, "muted", "kit.cpp", 1);
        manager.m_ReportKitErrors = true;
        EXPECT_TRUE(capture.Entries().empty());
    }
}

namespace
{
// The kit's contact reports as they arrive: the pair's shapes, its events and
// its points.
struct KitContactRecorder : physx::PxSimulationEventCallback
{
    struct Report
    {
        physx::PxShape* shapes[2];
        physx::PxU16 events;
        // Copied out of the pair, so the points can still be read after the callback has returned.
        std::vector<physx::PxContactPairPoint> points;
    };
    std::vector<Report> reports;

    void onConstraintBreak(physx::PxConstraintInfo*, physx::PxU32) override {}
    void onWake(physx::PxActor**, physx::PxU32) override {}
    void onSleep(physx::PxActor**, physx::PxU32) override {}
    void onTrigger(physx::PxTriggerPair*, physx::PxU32) override {}
    void onContact(const physx::PxContactPairHeader&, const physx::PxContactPair* pairs, physx::PxU32 count) override
    {
        // One call can carry several pairs; each becomes its own report, so the number of reports
        // is the number of touching pairs that asked for them.
        for (physx::PxU32 i = 0; i < count; ++i)
            reports.push_back(
                {{pairs[i].shapes[0], pairs[i].shapes[1]},
                 pairs[i].events,
                 std::vector<physx::PxContactPairPoint>(pairs[i].points, pairs[i].points + pairs[i].contactCount)});
    }
};

// A pair of shapes whose filter data both hold 1 in word1 asks for touch
// reports; any other pair is solved without them.
physx::PxU16 KitReportingShader(physx::PxFilterObjectAttributes, physx::PxFilterData data0,
                                physx::PxFilterObjectAttributes, physx::PxFilterData data1, physx::PxU16& pairFlags,
                                const void*, physx::PxU32)
{
    pairFlags = physx::PxPairFlag::eSOLVE_CONTACT | physx::PxPairFlag::eDETECT_DISCRETE_CONTACT;
    if (data0.word1 == 1 && data1.word1 == 1)
        pairFlags |= physx::PxPairFlag::eNOTIFY_TOUCH_FOUND | physx::PxPairFlag::eNOTIFY_TOUCH_PERSISTS |
                     physx::PxPairFlag::eNOTIFY_TOUCH_LOST;
    // Zero sets no filter flag, so the pair is neither dropped nor suppressed, and a quiet pair
    // still collides.
    return 0;
}
} // namespace

// A reported pair carries the points of the step on the shapes they lie on,
// while its body has one shape and after a second one joins it and leaves
// again; a pair that asks for no reports sends none.
TEST(PhysXAdapterTest, KitContactReportsCarryTheirPointsAsABodyGainsAndLosesAShape)
{
    EnsurePhysicsTestManager();
    physx::PxPhysics& physics = *PhysicsManager::GetKitPhysics();
    physx::PxSceneDesc desc;
    desc.gravity = physx::PxVec3(0.0f, -9.81f, 0.0f);
    desc.filterShader = &KitReportingShader;
    desc.cpuDispatcher = &GetPhysicsJobDispatcher();
    physx::PxScene* scene = physics.createScene(desc);
    KitContactRecorder recorder;
    // The scene keeps only this pointer, so the recorder has to outlive every step of the scene.
    scene->setSimulationEventCallback(&recorder);
    physx::PxMaterial* material = physics.createMaterial(0.5f, 0.5f, 0.0f);
    const physx::PxU8 flags = physx::PxShapeFlag::eSIMULATION_SHAPE | physx::PxShapeFlag::eSCENE_QUERY_SHAPE;
    auto addShape = [&](physx::PxRigidActor& actor, const physx::PxGeometry& geometry, physx::PxU32 reports)
    {
        physx::PxShape* shape = actor.createShape(geometry, *material, flags);
        physx::PxFilterData data;
        data.word1 = reports;
        shape->setSimulationFilterData(data);
        return shape;
    };
    // Centre -0.5 and half height 0.5 put the top at y = 0, where a ball of radius 0.5 centred at
    // y = 0.5 just touches it from the first step.
    physx::PxRigidStatic* floor = physics.createRigidStatic(physx::PxTransform(physx::PxVec3(0.0f, -0.5f, 0.0f)));
    physx::PxShape* floorShape = addShape(*floor, physx::PxBoxGeometry(physx::PxVec3(5.0f, 0.5f, 5.0f)), 1);
    scene->addActor(*floor);
    physx::PxRigidDynamic* ball = physics.createRigidDynamic(physx::PxTransform(physx::PxVec3(0.0f, 0.5f, 0.0f)));
    physx::PxShape* ballShape = addShape(*ball, physx::PxSphereGeometry(0.5f), 1);
    scene->addActor(*ball);
    // Three units from the ball it touches only the floor. Its word1 is 0, so that contact is
    // solved but not reported.
    physx::PxRigidDynamic* quiet = physics.createRigidDynamic(physx::PxTransform(physx::PxVec3(3.0f, 0.5f, 0.0f)));
    addShape(*quiet, physx::PxSphereGeometry(0.5f), 0);
    scene->addActor(*quiet);

    struct Stage
    {
        const char* name;
        physx::PxU16 events;
    };
    // The stages build on one another in one scene: the touch is found once, and changing the
    // body's shapes must not make it be found again.
    const Stage stages[] = {{"one shape, first step", physx::PxPairFlag::eNOTIFY_TOUCH_FOUND},
                            {"one shape", physx::PxPairFlag::eNOTIFY_TOUCH_PERSISTS},
                            {"a second shape above the floor", physx::PxPairFlag::eNOTIFY_TOUCH_PERSISTS},
                            {"the second shape gone", physx::PxPairFlag::eNOTIFY_TOUCH_PERSISTS}};
    physx::PxShape* second = nullptr;
    for (const Stage& stage : stages)
    {
        if (std::string(stage.name) == "a second shape above the floor")
        {
            second = addShape(*ball, physx::PxBoxGeometry(physx::PxVec3(0.2f, 0.2f, 0.2f)), 1);
            // The box spans about y = 1.3 to 1.7, clear of the floor. It asks for reports too, so
            // a touch would show up as a second report.
            second->setLocalPose(physx::PxTransform(physx::PxVec3(0.0f, 1.0f, 0.0f)));
        }
        else if (second != nullptr)
        {
            ball->detachShape(*second);
            second = nullptr;
        }
        recorder.reports.clear();
        scene->simulate(0.02f);
        // Passing true waits for the step to end; the contact callbacks have run by the time it
        // returns.
        scene->fetchResults(true);
        // Exactly one report also shows that the quiet ball sent none.
        ASSERT_EQ(recorder.reports.size(), 1u) << stage.name;
        const KitContactRecorder::Report& report = recorder.reports[0];
        EXPECT_EQ(report.events, stage.events) << stage.name;
        // The pair may list its shapes in either order. If the ball is in neither slot, the second
        // check below fails.
        const bool ballFirst = report.shapes[0] == ballShape;
        EXPECT_EQ(report.shapes[ballFirst ? 1 : 0], floorShape) << stage.name;
        EXPECT_EQ(report.shapes[ballFirst ? 0 : 1], ballShape) << stage.name;
        ASSERT_FALSE(report.points.empty()) << stage.name;
        for (const physx::PxContactPairPoint& point : report.points)
        {
            EXPECT_NEAR(point.position.y, 0.0f, 0.05f) << stage.name;
            // The normal's sign depends on the order of the shapes, so only its size along y is
            // compared.
            EXPECT_NEAR(std::fabs(point.normal.y), 1.0f, 1e-3f) << stage.name;
        }
    }
    // The actors go before their scene, and the material last, after the shapes that use it.
    floor->release();
    ball->release();
    quiet->release();
    scene->release();
    material->release();
}
