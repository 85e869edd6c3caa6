#include "Runtime/objects/Component.h"

#include "Runtime/core/EngineLog.h"
#include "Runtime/core/Strings/StringUtilities.h"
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
    // Loads check game objects before their components, so the owner's list
    // is final here. The owner destroys only the components it lists, so one
    // it does not list must not keep its address. It is detached rather than
    // added: another game object may still list it (a component read again
    // in place), and a game object holds one transform, which a damaged load
    // may already have replaced.
    GameObject* owner = m_GameObject;
    if (owner == nullptr || owner->GetComponentIndex(this) >= 0)
        return;
    const core::string message =
        PrintfToString("CheckConsistency: GameObject does not reference component %s. Fixing.", GetClassName());
    EngineLog(message.c_str(), 0, __FILE__, __LINE__, kLogModeError, owner->GetInstanceID());
    m_GameObject = nullptr;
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
