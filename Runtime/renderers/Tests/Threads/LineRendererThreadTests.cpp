#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "Runtime/GfxDevice/RecordingGfxDevice.h"
#include "Runtime/core/Jobs/JobSystem.h"
#include "Runtime/objects/Tests/GameObjectTestSupport.h"
#include "Runtime/renderers/LineGeometry.h"
#include "Runtime/renderers/LineParameters.h"
#include "Runtime/renderers/LineRenderer.h"
#include "Runtime/renderers/Tests/RenderersTestSupport.h"
#include "Runtime/transform/Tests/TransformTestSupport.h"

namespace
{
const TestClassRegistration s_LineRendererThreadClasses([] { LineRenderer::RegisterClass(); });

// Holds the job system's only worker until opened, so that a job submitted
// meanwhile cannot run before the main thread has done its writes.
struct WorkerLatch
{
    std::mutex mutex;
    std::condition_variable changed;
    bool holding = false;
    bool open = false;

    static void Hold(void* data)
    {
        auto& latch = *static_cast<WorkerLatch*>(data);
        std::unique_lock<std::mutex> lock(latch.mutex);
        latch.holding = true;
        latch.changed.notify_all();
        latch.changed.wait(lock, [&] { return latch.open; });
    }
    void WaitUntilHolding()
    {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [&] { return holding; });
    }
    void Open()
    {
        std::lock_guard<std::mutex> lock(mutex);
        open = true;
        changed.notify_all();
    }
};

class LineRendererThreadTest : public RenderersFixture
{
protected:
    void SetUp() override
    {
        RenderersFixture::SetUp();
        ASSERT_TRUE(CreateJobSystemQueue(1));
    }
    void TearDown() override
    {
        DestroyJobSystemQueue();
        RenderersFixture::TearDown();
    }

    RecordingGfxDevice m_Device;
};

// The fill job keeps reading the parameters and points it was given while
// the main thread writes: the writes go to private copies. The job cannot
// start before the writes (the only worker is held), so a fill reading the
// live values would build the new ones.
TEST_F(LineRendererThreadTest, WritesAfterSchedulingDoNotReachTheJob)
{
    LineRenderer& line = AddLine("line");
    const Vector3f across[2] = {Vector3f(-0.5f, 0, 0), Vector3f(0.5f, 0, 0)};
    line.SetPositions(across, 2);
    WorkerLatch latch;
    JobSyncPoint held;
    SubmitJob(held, &WorkerLatch::Hold, &latch, 0);
    latch.WaitUntilHolding();

    LineCameraState camera;
    camera.cullingMask = -1;
    camera.worldToCamera.MakeTranslation(Vector3f(0, 0, -5.0f));
    camera.worldToClip = camera.worldToCamera;
    Renderer* lines[1] = {&line};
    LineRenderer::PrepareGeometry(lines, 1, camera, m_Device);
    line.GetParametersForWrite().widthMultiplier = 8.0f;
    line.SetPosition(1, Vector3f(3, 0, 0));
    latch.Open();
    m_Device.FinishPendingDynamicChunk();
    WaitJobSyncPoint(held);

    const LineVertex* vertices = static_cast<const LineVertex*>(line.GetGeometryCache().chunk.vertexPointer);
    ASSERT_NE(vertices, nullptr);
    EXPECT_NEAR(std::fabs(vertices[0].position.y), 0.5f, 1e-4f); // width 1, not 8
    EXPECT_NEAR(vertices[3].position.x, 0.5f, 1e-4f);            // the old second point
    EXPECT_EQ(line.GetParameters().widthMultiplier, 8.0f);
    EXPECT_EQ(line.GetPositions()[1], Vector3f(3, 0, 0));
}
} // namespace
