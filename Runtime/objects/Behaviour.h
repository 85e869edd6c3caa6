#pragma once
// Behaviour: the component that can be switched on and off. It is registered
// with its update managers exactly while it is enabled and its game object is
// active in the hierarchy; each subclass decides which managers it joins
// (AddToManager) and leaves them all again (RemoveFromManager), and unlinks its
// list nodes in its own clean-up before it is destroyed.
// Main thread only. The registered flag changes before AddToManager or
// RemoveFromManager runs, so a re-entrant call sees the new state.
//
// Serialized form, after the component's fields: "m_Enabled" as "UInt8" (one
// byte, meta flags 257: a byte holding a bool), then padding to 4. Like every
// field list it is a template the serialization module's back ends
// instantiate in a concrete subclass (VELTO_IMPLEMENT_TRANSFERS).
#include <cstdint>

#include "Runtime/objects/Component.h"

class Behaviour : public Velto::Component
{
    VELTO_DECLARE_OBJECT_CLASS(Behaviour, Velto::Component)

    Behaviour(MemoryLabel label, ObjectCreationMode mode);
    ~Behaviour() override;

    // Registers or unregisters by the game object's active state (inactive when
    // detached).
    void OnLoaded(int32_t loadMode) override;
    // Unregisters when registered.
    void Deactivate(int32_t mode) override;
    bool HasEnabledState() const override { return true; }
    bool GetEnabled() const override { return m_Enabled != 0; }
    // Nothing when the value is unchanged; otherwise stores it and updates the
    // registration by the game object's active state.
    void SetEnabled(bool enabled) override;

    // The per-frame hooks, called by the update managers.
    virtual void Update() {}
    virtual void FixedUpdate() {}
    virtual void LateUpdate() {}

    // Makes registered equal to (enabled and active).
    void UpdateEnabledState(bool active);
    bool IsAddedToManager() const { return m_AddedToManager != 0; }

    // Field meta flags of "m_Enabled": a byte that holds a bool (0x100), a member (1).
    static constexpr uint32_t kEnabledMetaFlags = 0x101;

    template <typename TransferFunction>
    void TransferFields(TransferFunction& transfer)
    {
        Super::TransferFields(transfer);
        TransferField(transfer, "m_Enabled", m_Enabled, kEnabledMetaFlags);
        TransferAlign(transfer);
    }

protected:
    // The subclass joins the managers it needs.
    virtual void AddToManager() = 0;
    // The subclass unlinks itself from every manager list.
    virtual void RemoveFromManager() = 0;

private:
    static void InitializeClass();
    static void CleanupClass();

    uint8_t m_Enabled;
    uint8_t m_AddedToManager;
};
