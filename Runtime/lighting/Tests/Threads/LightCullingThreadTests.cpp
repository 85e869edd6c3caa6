// The culling jobs of a camera's lights run on workers while the main thread
// edits the lights: every job reads the snapshot it was given, and the
// camera's records show the lights as they were gathered.
#include <gtest/gtest.h>

#include "Runtime/camera/Camera.h"
#include "Runtime/camera/CameraCulling.h"
#include "Runtime/camera/Tests/CameraTestSupport.h"
#include "Runtime/core/Jobs/JobSystem.h"
#include "Runtime/lighting/ForwardLightList.h"
#include "Runtime/lighting/Light.h"
#include "Runtime/lighting/LightCandidates.h"
#include "Runtime/lighting/LightingServices.h"
#include "Runtime/lighting/VisibleLights.h"
#include "Runtime/lighting/shadows/ShadowCulling.h"
#include "Runtime/transform/Tests/TransformTestSupport.h"
#include "Runtime/transform/Transform.h"

namespace
{
const TestClassRegistration s_LightClass([] { Light::RegisterClass(); });

class LightCullingThreadTest : public CameraFixture
{
protected:
    void SetUp() override
    {
        CameraFixture::SetUp();
        CreateJobSystemQueue(3);
        // The culling outputs give their visible lights back to the lighting
        // module's service, as in the player.
        RegisterLightingServices();
    }
    void TearDown() override
    {
        UnregisterLightingServices();
        DestroyJobSystemQueue();
        for (GameObject* gameObject : m_Lights)
            DestroyTransformObject(gameObject);
        CameraFixture::TearDown();
    }
    std::vector<GameObject*> m_Lights;
};

TEST_F(LightCullingThreadTest, JobsKeepTheirSnapshotsWhileTheMainThreadEdits)
{
    Camera& camera = NewCamera("camera");
    CameraCullingOutput probe;
    Camera::CullWithFlags(camera, probe, 0);
    const Vector3f view = probe.shadowCulling != nullptr ? probe.shadowCulling->viewDirection : Vector3f(0, 0, 1);
    std::vector<Light*> lights;
    // Enough lights for several ranges.
    for (int i = 0; i < 96; ++i)
    {
        GameObject* gameObject = NewTransformObject("light");
        m_Lights.push_back(gameObject);
        gameObject->GetTransform()->SetPosition(view * (5.0f + static_cast<float>(i % 40)));
        auto* light = NewTestObject<Light>();
        light->EditData().type = i % 2 == 0 ? kLightPoint : kLightSpot;
        light->EditData().range = 3.0f;
        gameObject->AddComponentInternal(light);
        light->OnLoaded(0);
        lights.push_back(light);
    }
    for (int round = 0; round < 20; ++round)
    {
        CameraCullingOutput output;
        CameraVisibleLights& state = GetCameraVisibleLights(output);
        PrepareShadowCullingData(camera, nullptr, 0, &output, false, state.shadowCulling, 50.0f);
        GatherCameraLights(state, camera.GetCullingMask());
        ScheduleLocalLightCulling(state, output.lightSync, JobSyncPoint());
        for (Light* light : lights)
        {
            light->EditData().range = 3.0f + static_cast<float>(round + 1);
            light->RecalculateDerived();
        }
        WaitJobSyncPoint(output.lightSync);
        ASSERT_FALSE(state.list.lights.empty());
        for (const CameraLight& record : state.list.lights)
            EXPECT_EQ(3.0f + static_cast<float>(round), record.data->range) << "round " << round;
        // The lights went on with their own records.
        for (Light* light : lights)
            EXPECT_EQ(3.0f + static_cast<float>(round + 1), light->GetData().range);
    }
}

// The candidate ranges fill their own parts of one shared offset array on the
// workers, and the combining job runs after all of them: the table reads the
// same as each node's own candidates, round after round.
TEST_F(LightCullingThreadTest, CandidateRangesOnWorkersGiveEachNodesOwnCandidates)
{
    CameraLightList list;
    for (int i = 0; i < 6; ++i)
    {
        auto* data = new SharedLightData(kMemRenderer);
        data->type = kLightPoint;
        data->range = 4.0f;
        const Vector3f position(static_cast<float>(i * 5 - 12), 0, 0);
        data->lightToWorld.MakeTranslation(position);
        data->ComputeDerived();
        CameraLight record;
        MakeDirectionalCameraLight(*data, record);
        record.sphere[0] = position.x;
        record.sphere[1] = position.y;
        record.sphere[2] = position.z;
        record.sphere[3] = data->range;
        record.nearButOutside = i % 3 == 2;
        data->Unref(data->GetLabel());
        list.lights.push_back(record);
    }
    std::vector<LightCandidateNode> nodes(2000);
    for (size_t i = 0; i < nodes.size(); ++i)
    {
        nodes[i].worldBounds = AABB(Vector3f(static_cast<float>(i % 31) - 15.0f, 0, 0), Vector3f(0.5f, 0.5f, 0.5f));
        nodes[i].localBounds = nodes[i].worldBounds;
        nodes[i].lightmapped = i % 11 == 0;
    }
    std::vector<LightCandidate> expected;
    for (int round = 0; round < 10; ++round)
    {
        ObjectLightCandidateTable table;
        ScheduleObjectLightCulling(list, nodes.data(), static_cast<uint32_t>(nodes.size()), table);
        table.Wait();
        ASSERT_EQ(nodes.size() + 1, table.offsets.size());
        for (uint32_t i = 0; i < nodes.size(); ++i)
        {
            const bool outside = CollectLightCandidates(list, nodes[i], expected);
            ASSERT_EQ(expected.size(), table.End(i) - table.Begin(i)) << "node " << i;
            for (size_t k = 0; k < expected.size(); ++k)
                ASSERT_EQ(expected[k].index, table.candidates[table.Begin(i) + k].index) << "node " << i;
            ASSERT_EQ(outside, table.HasOutsideLights(i)) << "node " << i;
        }
    }
}
} // namespace
