#pragma once
// UI::CanvasGroup fades a part of a UI hierarchy and carries the
// interactable and blocks-raycasts switches the UI library reads. Every
// change is announced to the group's hierarchy with "OnCanvasGroupChanged".
// Main thread only.
#include <cstdint>

#include "Runtime/objects/Behaviour.h"

class ScriptMessageId;
class Transform;

// Sent through a hierarchy when a group changes, and when canvases are added,
// removed or re-nested.
extern ScriptMessageId kOnCanvasGroupChanged;
extern ScriptMessageId kOnCanvasHierarchyChanged;

namespace UI
{
class CanvasGroup : public Behaviour
{
    VELTO_DECLARE_OBJECT_CLASS(CanvasGroup, Behaviour)
    VELTO_DECLARE_TRANSFERS()

public:
    static constexpr int32_t kClassID = 225;

    CanvasGroup(MemoryLabel label, ObjectCreationMode mode);
    ~CanvasGroup() override;

    void OnLoaded(int32_t loadMode) override;
    void CheckConsistency() override;

    float GetAlpha() const { return m_Alpha; }
    // Nothing for the stored value; otherwise stores it clamped to [0, 1]
    // and, when enabled, notifies the hierarchy (also when the clamp gives
    // back the stored value).
    void SetAlpha(float alpha);
    bool GetInteractable() const { return m_Interactable; }
    void SetInteractable(bool value) { m_Interactable = value; }
    bool GetBlocksRaycasts() const { return m_BlocksRaycasts; }
    void SetBlocksRaycasts(bool value) { m_BlocksRaycasts = value; }
    bool GetIgnoreParentGroups() const { return m_IgnoreParentGroups; }
    void SetIgnoreParentGroups(bool value) { m_IgnoreParentGroups = value; }

    // Sends "OnCanvasGroupChanged" to every component of the game object and
    // of everything below it, when the game object is active.
    void NotifyGroupChanged();

protected:
    void AddToManager() override;
    void RemoveFromManager() override;

private:
    static void InitializeClass();

    float m_Alpha = 1.0f;
    bool m_Interactable = true;
    bool m_BlocksRaycasts = true;
    bool m_IgnoreParentGroups = false;
};
} // namespace UI

// The product of the alphas of the enabled groups on from and its ancestors,
// stopping before stopAt (null: the top) and after the first group that
// ignores parent groups. stoppedAtIgnoring tells whether that happened.
float ElementGroupAlpha(Transform* from, Transform* stopAt, bool* stoppedAtIgnoring = nullptr);
