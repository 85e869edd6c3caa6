// The culling jobs of a camera's lights run on workers while the main thread
// edits the lights: every job reads the snapshot it was given, and the
// camera's records show the lights as they were gathered.
#include <gtest/gtest.h>

#include "Runtime/camera/Camera.h"
#include "Runtime/camera/CameraCulling.h"
#include "Runtime/camera/Tests/CameraTestSupport.h"
#include "Runtime/core/Jobs/JobSystem.h"
#include "Runtime/lighting/Light.h"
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
    }
    void TearDown() override
    {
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
} // namespace
