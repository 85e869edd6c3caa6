#include "Runtime/objects/Component.h"

#include "Runtime/core/EngineLog.h"
#include "Runtime/objects/GameObject.h"

VELTO_IMPLEMENT_OBJECT_CLASS(Velto::Component, "Component", "Velto", 2, kClassFlagsNone)

namespace Velto
{
Component::Component(MemoryLabel label, ObjectCreationMode /*mode*/)
    : EditorExtension(label)
    , m_GameObject(nullptr)
{
}

Component::~Component() = default;

void Component::CheckConsistency()
{
    Super::CheckConsistency();
    // The owner destroys only the components it lists: bound to an owner that
    // does not list it, this one would keep the owner's address once the
    // owner is gone. Loads check game objects before their components, so
    // the list is final here.
    if (m_GameObject != nullptr && m_GameObject->GetComponentIndex(this) < 0)
    {
        EngineLog("CheckConsistency: Component is not listed by its game object; detached from it", 0, __FILE__,
                  __LINE__, kLogModeError, GetInstanceID());
        m_GameObject = nullptr;
    }
}

const char* Component::GetName() const
{
    return m_GameObject != nullptr ? m_GameObject->GetName() : GetClassName();
}

void Component::SetName(const char* name)
{
    if (m_GameObject != nullptr)
        m_GameObject->SetName(name);
}

void Component::SetEnabled(bool /*enabled*/)
{
    EngineLogFormat(__FILE__, __LINE__, kLogModeWarning,
                    "Component of class '%s' does not support SetEnabled calls. Do not call SetEnabled on this class.",
                    GetClassName());
}

InstanceID Component::GetGameObjectInstanceID() const
{
    return m_GameObject != nullptr ? m_GameObject->GetInstanceID() : 0;
}

void Component::DispatchMessage(const ScriptMessageId& message, MessageData& data)
{
    if (m_GameObject != nullptr)
        m_GameObject->DispatchMessage(message, data);
}

void Component::MarkGameObjectReachable(MarkReachableFunction mark, void* collector) const
{
    mark(GetGameObjectInstanceID(), collector);
}
} // namespace Velto
