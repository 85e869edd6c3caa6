/*
 * Announces group changes down the hierarchy and computes the alpha an element gets from the
 * groups above it. Loading, moving, adding, removing and alpha changes all end in
 * NotifyGroupChanged, whose message carries no values. ElementGroupAlpha is the reading side: it
 * walks upward from an element and multiplies afresh on each call, with nothing cached here.
 */
#include "Runtime/canvas/CanvasGroup.h"

#include <algorithm>
#include <cmath>

#include "Runtime/objects/GameObject.h"
#include "Runtime/objects/MessageRegistry.h"
#include "Runtime/objects/serialize/ObjectTransfer.h"
#include "Runtime/transform/Transform.h"
#include "Runtime/transform/TransformHierarchy.h"

ScriptMessageId kOnCanvasGroupChanged("OnCanvasGroupChanged", kMessageSendToScripts);
ScriptMessageId kOnCanvasHierarchyChanged("OnCanvasHierarchyChanged", kMessageSendToScripts);

VELTO_IMPLEMENT_OBJECT_CLASS_WITH_CALLBACKS(UI::CanvasGroup, "CanvasGroup", "UI", UI::CanvasGroup::kClassID,
                                            kClassFlagsNone, &UI::CanvasGroup::InitializeClass, nullptr, nullptr)

namespace UI
{
namespace
{
float Clamp01(float value)
{
    // std::clamp would pass NaN through, because both of its comparisons are false, and one such
    // group would turn every product below it into NaN.
    if (std::isnan(value))
        return 0.0f;
    return std::clamp(value, 0.0f, 1.0f);
}

void OnHierarchyMoved(Object* receiver, int32_t, MessageData&)
{
    // The cast holds because the handler is registered for this class's own class info. Disabled
    // groups stay silent, as ElementGroupAlpha skips them anyway.
    CanvasGroup* group = static_cast<CanvasGroup*>(receiver);
    if (group->GetEnabled())
        group->NotifyGroupChanged();
}
} // namespace

CanvasGroup::CanvasGroup(MemoryLabel label, ObjectCreationMode mode)
    : Behaviour(label, mode)
{
}

CanvasGroup::~CanvasGroup() = default;

void CanvasGroup::InitializeClass()
{
    MessageRegistry& registry = GetMessageRegistry();
    registry.RegisterHandler(GetClassInfoStatic(), kOnTransformParentChanged, &OnHierarchyMoved, nullptr);
    registry.RegisterHandler(GetClassInfoStatic(), kOnTransformChildrenChanged, &OnHierarchyMoved, nullptr);
}

void CanvasGroup::OnLoaded(int32_t loadMode)
{
    Super::OnLoaded(loadMode);
    // Skips the notice only when both bits are set: modes 5 and 7 stay quiet, while 1 or 4 alone
    // still notify.
    if ((loadMode & 5) != 5)
        NotifyGroupChanged();
}

void CanvasGroup::CheckConsistency()
{
    Super::CheckConsistency();
    m_Alpha = Clamp01(m_Alpha);
}

void CanvasGroup::SetAlpha(float alpha)
{
    // Compares the raw value, before the clamp. With 1 stored, 1.5 passes this test, is stored as
    // 1 again and still notifies; NaN equals nothing, so it also passes and is stored as 0.
    if (alpha == m_Alpha)
        return;
    m_Alpha = Clamp01(alpha);
    if (GetEnabled())
        NotifyGroupChanged();
}

void CanvasGroup::NotifyGroupChanged()
{
    GameObject* gameObject = GetGameObject();
    if (gameObject == nullptr || !gameObject->IsActiveInHierarchy())
        return;
    Transform* transform = gameObject->GetTransform();
    if (transform == nullptr)
        return;
    MessageData data;
    transform->SendMessageToHierarchy(kOnCanvasGroupChanged, data);
}

void CanvasGroup::AddToManager()
{
    NotifyGroupChanged();
}

void CanvasGroup::RemoveFromManager()
{
    // Sent without the GetEnabled test that SetAlpha makes, so the hierarchy hears that the group
    // went away whatever the switch reads by now.
    NotifyGroupChanged();
}

template <typename TransferFunction>
void CanvasGroup::TransferFields(TransferFunction& transfer)
{
    // The base class's fields come first and the alignment follows the bools. The quoted names and
    // this order describe the stored layout, so changing them changes how saved data is matched.
    Super::TransferFields(transfer);
    TransferField(transfer, "m_Alpha", m_Alpha);
    TransferField(transfer, "m_Interactable", m_Interactable);
    TransferField(transfer, "m_BlocksRaycasts", m_BlocksRaycasts);
    TransferField(transfer, "m_IgnoreParentGroups", m_IgnoreParentGroups);
    TransferAlign(transfer);
}
} // namespace UI

VELTO_IMPLEMENT_TRANSFERS(UI::CanvasGroup)

float ElementGroupAlpha(Transform* from, Transform* stopAt, bool* stoppedAtIgnoring)
{
    float product = 1.0f;
    if (stoppedAtIgnoring != nullptr)
        *stoppedAtIgnoring = false;
    // stopAt's own group is not counted, and from equal to stopAt gives 1. If stopAt is not an
    // ancestor, the walk runs to the top.
    for (Transform* t = from; t != nullptr && t != stopAt; t = t->GetParent())
    {
        GameObject* gameObject = t->GetGameObject();
        if (gameObject == nullptr)
            continue;
        // Only the enabled switch counts, not the game object's activity.
        auto* group =
            static_cast<UI::CanvasGroup*>(gameObject->FindComponentOfType(UI::CanvasGroup::GetClassInfoStatic()));
        if (group == nullptr || !group->GetEnabled())
            continue;
        // Multiplied before the ignore test, so an ignoring group's own alpha counts. With 0.5 on
        // the element and 0.8 on its parent the result is 0.4; if the element's group ignores
        // parents it is 0.5.
        product *= group->GetAlpha();
        if (group->GetIgnoreParentGroups())
        {
            if (stoppedAtIgnoring != nullptr)
                *stoppedAtIgnoring = true;
            break;
        }
    }
    return product;
}
