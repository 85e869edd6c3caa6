#include "Runtime/camera/Camera.h"

#include <utility>

#include "Runtime/objects/BaseObject.h"

void Camera::QueueCommandCallback(QueuedCallback callback, void* userData)
{
    if (callback != nullptr)
        m_QueuedCallbacks.PushBack(QueuedCallbackEntry{callback, userData});
}

void Camera::RunQueuedCallbacks()
{
    if (m_QueuedCallbacks.empty())
        return;
    // The run takes the list as it stands: a callback may queue more (for the
    // next run) or destroy the camera, so the camera is looked up again by its
    // ID before each call and the member list is not touched after one.
    const dynamic_array<QueuedCallbackEntry> due(std::move(m_QueuedCallbacks));
    const InstanceID id = GetInstanceID();
    for (const QueuedCallbackEntry& entry : due)
    {
        Object* object = FindInstanceIDInMemory(id);
        Camera* camera = IsDerivedFrom<Camera>(object) ? static_cast<Camera*>(object) : nullptr;
        entry.callback(camera, entry.userData);
    }
}
