/*
 * Renders two cameras through the registry and checks what runs before each one culls: the
 * functions in player loop slots 111 and 112, then the before-culling callback, then the camera's
 * own OnPreCull message. All of these append to the one CameraMessageRecorder log, so the order of
 * its entries is the order of the calls.
 */
#include <string>
#include <vector>

#include "Runtime/Mono/PlayerLoop.h"
#include "Runtime/camera/CameraCanvasHooks.h"
#include "Runtime/camera/CameraRegistry.h"
#include "Runtime/camera/Tests/CameraTestSupport.h"

namespace
{
using CameraCanvasHooksTest = CameraFixture;

void LogHook111()
{
    CameraMessageRecorder::Log().push_back("hook111");
}

void LogHook112()
{
    CameraMessageRecorder::Log().push_back("hook112");
}

void LogCamera(Camera* camera)
{
    CameraMessageRecorder::Log().push_back(std::string("callback:") + camera->GetGameObject()->GetName());
}

TEST_F(CameraCanvasHooksTest, EveryCameraRunsTheCanvasHooksBeforeItCulls)
{
    for (const char* name : {"a", "b"})
    {
        auto* recorder = NewTestObject<CameraMessageRecorder>();
        recorder->m_Name = name;
        ObjectOf(NewCamera(name, 0.0f)).AddComponentInternal(recorder);
    }
    SetPlayerLoopSlot(111, &LogHook111);
    SetPlayerLoopSlot(112, &LogHook112);
    CameraBeforeCullingCallbacks().Register(&LogCamera, nullptr, nullptr);
    CameraMessageRecorder::Log().clear();
    GetCameraRegistry()->RenderCameras(0, nullptr);
    // The callback and the slots are set through free functions, so the test takes them out
    // itself; otherwise a later frame would still call these loggers.
    CameraBeforeCullingCallbacks().Unregister(&LogCamera);
    SetPlayerLoopSlot(111, nullptr);
    SetPlayerLoopSlot(112, nullptr);

    std::vector<std::string> order;
    // Other messages, such as OnPreRender, land in the same log and are left out here; rfind at
    // position 0 is a starts-with test.
    for (const std::string& entry : CameraMessageRecorder::Log())
        if (entry.rfind("hook", 0) == 0 || entry.rfind("callback:", 0) == 0 ||
            entry.find(":OnPreCull") != std::string::npos)
            order.push_back(entry);
    EXPECT_EQ(order, (std::vector<std::string>{"hook111", "hook112", "callback:a", "a:OnPreCull", "hook111", "hook112",
                                               "callback:b", "b:OnPreCull"}));
}
} // namespace
