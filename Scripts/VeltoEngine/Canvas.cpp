#include "Scripts/VeltoEngine/Canvas.h"

#include "Scripts/VeltoEngine/CanvasRenderer.h"

namespace VeltoEngine
{
void Canvas::add_willRenderCanvases(Ref<CanvasRenderCallback> handler)
{
    AddToDelegateField(Statics<Canvas>().willRenderCanvases, handler);
}

void Canvas::remove_willRenderCanvases(Ref<CanvasRenderCallback> handler)
{
    RemoveFromDelegateField(Statics<Canvas>().willRenderCanvases, handler);
}

void Canvas::SendWillRenderCanvases()
{
    // A listener may change the field while the list runs: the list invoked
    // is the one read here.
    Ref<CanvasRenderCallback> listeners = Statics<Canvas>().willRenderCanvases;
    if (listeners.GetObject() != nullptr)
        listeners->Invoke();
}

void Canvas::ForceWillRenderCanvases()
{
    SendWillRenderCanvases();
}

void Canvas::DescribeClass(ambrel::ClassBuilder<Canvas>& c)
{
    constexpr uint32_t kPrivateStatic = ambrel::kMethodPrivate | ambrel::kMethodStatic;
    c.Parent<Behaviour>()
        .Flags(ambrel::kTypeAttrSealed)
        .StaticField("willRenderCanvases", &s_Statics.willRenderCanvases, ambrel::kFieldPrivate)
        .Method<&Canvas::add_willRenderCanvases>("add_willRenderCanvases", ambrel::kMethodStatic)
        .Method<&Canvas::remove_willRenderCanvases>("remove_willRenderCanvases", ambrel::kMethodStatic)
        .Method<&Canvas::SendWillRenderCanvases>("SendWillRenderCanvases", kPrivateStatic)
        .Method<&Canvas::ForceWillRenderCanvases>("ForceWillRenderCanvases", ambrel::kMethodStatic);
}

void DescribeCanvasClasses(ambrel::ImageBuilder& image)
{
    image.Add<Canvas>("VeltoEngine", "Canvas");
    image.Add<Canvas::CanvasRenderCallback>("VeltoEngine", "Canvas/CanvasRenderCallback");
    image.Add<CanvasRenderer>("VeltoEngine", "CanvasRenderer");
}
} // namespace VeltoEngine
