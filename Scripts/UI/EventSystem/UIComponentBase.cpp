#include "Scripts/UI/EventSystem/UIComponentBase.h"

namespace VeltoEngine::UI
{
bool UIComponentBase::IsActiveAndEnabled()
{
    return get_isActiveAndEnabled();
}

bool UIComponentBase::IsDestroyed()
{
    // Engine-object equality: a wrapper whose native object was destroyed
    // equals none, which a plain reference test would miss.
    return VeltoEngine::Object::AreEqual(Ref<VeltoEngine::Object>(this), nullptr);
}

void UIComponentBase::DescribeClass(ambrel::ClassBuilder<UIComponentBase>& c)
{
    constexpr uint32_t kHook = ambrel::kMethodFamily | ambrel::kMethodVirtual;
    // Awake, OnEnable, Start, OnDisable, OnDestroy, OnTransformParentChanged
    // and OnDidApplyAnimationProperties are engine messages the builder
    // registers by itself; the canvas and rectangle messages are named here.
    c.Parent<MonoBehaviour>()
        .Flags(ambrel::kTypeAttrAbstract)
        .Method<&UIComponentBase::IsActiveAndEnabled>("IsActiveAndEnabled",
                                                      ambrel::kMethodPublic | ambrel::kMethodVirtual)
        .Method<&UIComponentBase::OnRectTransformDimensionsChange>("OnRectTransformDimensionsChange", kHook)
        .Method<&UIComponentBase::OnBeforeTransformParentChanged>("OnBeforeTransformParentChanged", kHook)
        .Method<&UIComponentBase::OnCanvasGroupChanged>("OnCanvasGroupChanged", kHook)
        .Method<&UIComponentBase::OnCanvasHierarchyChanged>("OnCanvasHierarchyChanged", kHook)
        .Method<&UIComponentBase::IsDestroyed>("IsDestroyed", ambrel::kMethodPublic | ambrel::kMethodVirtual);
}
} // namespace VeltoEngine::UI
