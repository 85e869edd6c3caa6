#include "Runtime/objects/Component.h"

#include "Runtime/core/EngineLog.h"
#include "Runtime/core/Strings/StringUtilities.h"
#include "Runtime/objects/ClassRegistry.h"
#include "Runtime/objects/GameObject.h"

VELTO_IMPLEMENT_OBJECT_CLASS(Velto::Component, "Component", "Velto", 2, kClassFlagsNone)

namespace
{
constexpr int32_t kTransformClassID = 4;
} // namespace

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
    // is final here. The owner destroys only the components it lists, so a
    // component it does not list joins the list rather than keep an address
    // that outlives the owner.
    GameObject* owner = m_GameObject;
    if (owner == nullptr || owner->GetComponentIndex(this) >= 0)
        return;
    // A game object holds one transform. When a damaged load has already
    // given the owner a fresh one, a second would break every walk of the
    // hierarchy: this one is detached instead, and leaves its hierarchy in
    // its own check.
    const RuntimeClassInfo* transformClass = FindClassByID(kTransformClassID);
    if (transformClass != nullptr && IsDerivedFrom(GetTypeIndex(), transformClass) &&
        owner->FindComponentOfType(transformClass) != nullptr)
    {
        EngineLog("CheckConsistency: Component is not listed by its game object; detached from it", 0, __FILE__,
                  __LINE__, kLogModeError, GetInstanceID());
        m_GameObject = nullptr;
        return;
    }
    const core::string message =
        PrintfToString("CheckConsistency: GameObject does not reference component %s. Fixing.", GetClassName());
    EngineLog(message.c_str(), 0, __FILE__, __LINE__, kLogModeError, owner->GetInstanceID());
    owner->AddComponentInternal(this);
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
