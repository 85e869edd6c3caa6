/*
 * Keeps manager registration in step with the enabled byte and the active state: loading and
 * SetEnabled go through UpdateEnabledState, while Deactivate unregisters directly. The class
 * callbacks create and destroy the shared update managers.
 */
#include "Runtime/objects/Behaviour.h"

#include "Runtime/objects/BehaviourManager.h"
#include "Runtime/objects/GameObject.h"

VELTO_IMPLEMENT_OBJECT_CLASS_WITH_CALLBACKS(Behaviour, "Behaviour", "", 8, kClassAbstract, &Behaviour::InitializeClass,
                                            nullptr, &Behaviour::CleanupClass)

void Behaviour::InitializeClass()
{
    // Creates only the managers that are still null, so a repeated call keeps existing ones and
    // their lists.
    CreateBehaviourManagers();
}

void Behaviour::CleanupClass()
{
    DestroyBehaviourManagers();
}

Behaviour::Behaviour(MemoryLabel label, ObjectCreationMode mode)
    : Velto::Component(label, mode)
    , m_Enabled(1)
    , m_AddedToManager(0)
{
}

Behaviour::~Behaviour() = default;

void Behaviour::OnLoaded(int32_t loadMode)
{
    Velto::Component::OnLoaded(loadMode);
    GameObject* gameObject = GetGameObject();
    UpdateEnabledState(gameObject != nullptr && gameObject->IsActiveInHierarchy());
}

void Behaviour::Deactivate(int32_t /*mode*/)
{
    // Makes a second call harmless: RemoveFromManager runs once per registration.
    if (m_AddedToManager == 0)
        return;
    m_AddedToManager = 0;
    RemoveFromManager();
}

void Behaviour::SetEnabled(bool enabled)
{
    if (enabled == (m_Enabled != 0))
        return;
    m_Enabled = enabled ? 1 : 0;
    GameObject* gameObject = GetGameObject();
    UpdateEnabledState(gameObject != nullptr && gameObject->IsActiveInHierarchy());
}

void Behaviour::UpdateEnabledState(bool active)
{
    if (active)
    {
        // As truth values: a stored byte other than 0 or 1 still means enabled.
        if ((m_Enabled != 0) == (m_AddedToManager != 0))
            return;
        if (m_Enabled != 0)
        {
            m_AddedToManager = 1;
            AddToManager();
            return;
        }
    }
    else if (m_AddedToManager == 0)
    {
        return;
    }
    // Reached only while registered, when disabled or inactive. With m_Enabled 1 and active false,
    // m_Enabled stays 1, so the next call with active true registers again.
    m_AddedToManager = 0;
    RemoveFromManager();
}
