#pragma once
// VeltoEngine.UI.UIComponentBase: the base of every UI library component. The
// engine calls its script messages by name; this class turns each into a
// virtual hook, so a derived component overrides the hook and calls the base
// instead of declaring the message again (a second declaration would hide the
// base's work from the engine's by-name lookup).
#include "Platform/ambrel/ClassBuilder.h"
#include "Scripts/VeltoEngine/MonoBehaviour.h"

namespace VeltoEngine::UI
{
class UIComponentBase : public MonoBehaviour
{
public:
    virtual void Awake() {}
    virtual void OnEnable() {}
    virtual void Start() {}
    virtual void OnDisable() {}
    virtual void OnDestroy() {}
    // The behaviour is enabled and its game object active in the hierarchy.
    virtual bool IsActiveAndEnabled();
    virtual void OnRectTransformDimensionsChange() {}
    virtual void OnBeforeTransformParentChanged() {}
    virtual void OnTransformParentChanged() {}
    virtual void OnDidApplyAnimationProperties() {}
    virtual void OnCanvasGroupChanged() {}
    virtual void OnCanvasHierarchyChanged() {}
    // The native component is gone while this script object is still held.
    virtual bool IsDestroyed();

    static void DescribeClass(ambrel::ClassBuilder<UIComponentBase>& c);
};
} // namespace VeltoEngine::UI
