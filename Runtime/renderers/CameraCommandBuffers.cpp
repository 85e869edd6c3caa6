/*
 * Keeps a set of command buffer lists per camera and plays them back when the camera reaches an
 * event. Adding a buffer creates the camera's lists on demand, and the registered service finds
 * them again by the camera's instance ID to execute, clean up or drop them.
 */
#include "Runtime/renderers/CameraCommandBuffers.h"

#include <map>
#include <memory>

#include "Runtime/camera/Camera.h"
#include "Runtime/camera/CameraServices.h"
#include "Runtime/renderers/RenderingCommandBuffer.h"
#include "Runtime/shaders/PassApplyContext.h"

namespace
{
// Keyed by instance ID, so no camera pointer is held that could dangle. The map owns the lists:
// pointers from FindLists last until the camera's entry is erased or the map is cleared.
std::map<int32_t, std::unique_ptr<CommandBufferEventLists>>& CameraLists()
{
    static std::map<int32_t, std::unique_ptr<CommandBufferEventLists>> lists;
    return lists;
}

CommandBufferEventLists* FindLists(const Camera& camera)
{
    auto& lists = CameraLists();
    const auto it = lists.find(camera.GetInstanceID());
    return it != lists.end() ? it->second.get() : nullptr;
}

class CameraCommandBufferEvents final : public ICameraEventsService
{
public:
    void Execute(Camera& camera, int32_t event, RenderNodeQueue* nodes) override
    {
        const CommandBufferEventLists* lists = FindLists(camera);
        // The range check must come before GetBuffers, which is indexed by the event.
        if (lists == nullptr || event < 0 || event >= lists->GetEventCount() || lists->GetBuffers(event).empty())
            return;
        lists->Execute(event, -1, GetGlobalPassApplyContext(), nodes);
    }
    void CleanupAfterRendering(Camera& camera) override
    {
        if (CommandBufferEventLists* lists = FindLists(camera))
            lists->CleanupAfterRendering();
    }
    void CameraDestroyed(Camera& camera) override { CameraLists().erase(camera.GetInstanceID()); }
};

CameraCommandBufferEvents s_CameraEvents;
} // namespace

bool AddCameraCommandBuffer(Camera& camera, int32_t event, RenderingCommandBuffer* buffer)
{
    // The lookup inserts an empty slot for a camera not seen before, hence the null test that
    // follows.
    std::unique_ptr<CommandBufferEventLists>& lists = CameraLists()[camera.GetInstanceID()];
    if (lists == nullptr)
        lists = std::make_unique<CommandBufferEventLists>(CommandBufferEventLists::kCameraEventCount);
    return lists->Add(event, buffer, -1);
}

void RemoveCameraCommandBuffers(Camera& camera, int32_t event)
{
    if (CommandBufferEventLists* lists = FindLists(camera))
        if (event >= 0 && event < lists->GetEventCount())
            lists->ClearEvent(event);
}

const CommandBufferEventLists* FindCameraCommandBuffers(const Camera& camera)
{
    return FindLists(camera);
}

void RegisterCameraCommandBufferService()
{
    CameraEventsServiceSlot().Register(&s_CameraEvents);
}

void UnregisterCameraCommandBufferService()
{
    // Unregistering comes first, so the service is no longer offered once the lists are freed.
    CameraEventsServiceSlot().Unregister(&s_CameraEvents);
    CameraLists().clear();
}
