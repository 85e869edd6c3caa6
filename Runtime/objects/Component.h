#pragma once
// Velto::Component: the base of every part of a game object. A component belongs
// to at most one GameObject; m_GameObject is null while it is detached (before a
// game object adds it and after it is removed). Main thread only.
#include <cstdint>

#include "Runtime/objects/BaseObject.h"

class GameObject;
class HierarchyComponent;
class ScriptMessageId;
struct MessageData;

// Marks one instance ID reachable during the unused-asset collection; the
// collector passes its own function and state.
using MarkReachableFunction = void (*)(InstanceID instanceID, void* collector);

namespace Velto
{
class Component : public EditorExtension
{
    VELTO_DECLARE_OBJECT_CLASS(Component, EditorExtension)

    Component(MemoryLabel label, ObjectCreationMode mode);
    ~Component() override;

    // The game object's name; the class name while detached.
    const char* GetName() const override;
    // Renames the game object; nothing while detached.
    void SetName(const char* name) override;
    // A component whose game object does not list it (stored data naming an
    // owner that does not hold it) is detached, logged.
    void CheckConsistency() override;

    // The OR of these over a game object's components is its message bits.
    virtual int32_t GetMessageBits() const { return 0; }
    virtual void SetMessageBits(int32_t bits) { (void)bits; }
    // Called on every component when its game object is about to be destroyed.
    virtual void WillDestroy() {}
    // Called by the activation pass when the game object leaves the hierarchy's
    // active state; mode 2 comes from the destruction rules, 0 from elsewhere.
    virtual void Deactivate(int32_t mode) { (void)mode; }
    virtual bool HasEnabledState() const { return false; }
    virtual bool GetEnabled() const { return true; }
    // Classes without an enabled state log a warning and change nothing.
    virtual void SetEnabled(bool enabled);
    // The component itself when it links game objects into the hierarchy (the
    // Transform), else null.
    virtual HierarchyComponent* AsHierarchyComponent() { return nullptr; }

    GameObject* GetGameObject() const { return m_GameObject; }
    InstanceID GetGameObjectInstanceID() const;

    // GameObject::DispatchMessage on the game object; nothing while detached.
    void DispatchMessage(const ScriptMessageId& message, MessageData& data);
    // Marks the game object's ID (0 while detached).
    void MarkGameObjectReachable(MarkReachableFunction mark, void* collector) const;

    // Serialized form: "m_GameObject" as the PPtr of the game object (meta
    // flags 65: a member and a strong reference), left out entirely under the
    // transfer option that skips owner references (in-memory copies). The
    // back ends come from the serialization module (Runtime/serialize/
    // ObjectTransfer.h), where concrete subclasses instantiate this list.
    static constexpr uint32_t kOwnerReferenceMetaFlags = 0x41;
    static constexpr uint32_t kSkipOwnerReferencesOption = 1u << 14;

    template <typename TransferFunction>
    void TransferFields(TransferFunction& transfer)
    {
        Super::TransferFields(transfer);
        if (!transfer.HasOption(kSkipOwnerReferencesOption))
            TransferObjectPointer(transfer, "m_GameObject", m_GameObject, kOwnerReferenceMetaFlags);
    }

private:
    friend class ::GameObject;

    GameObject* m_GameObject;
};
} // namespace Velto
