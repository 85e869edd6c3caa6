/*
 * Ties a raycaster's presence in a shared static list to its enabled state, and describes it as
 * text. OnEnable and OnDisable go through the registry's Add and Remove, which both reach the list
 * through All, where it is created on first use.
 */
#include "Scripts/UI/EventSystem/RaycasterBase.h"

namespace VeltoEngine::UI
{
Ref<System::String> RaycasterBase::ToString()
{
    std::string text;
    text += "Name: " + UIObjectText(Ref<System::Object>(get_gameObject())) + "\n";
    // A virtual call with a possible side effect: PhysicsRaycaster may look up and store its
    // camera here.
    text += "Event camera: " + UIObjectText(Ref<System::Object>(get_EventCamera())) + "\n";
    text += "Sort order priority: " + std::to_string(get_sortOrderPriority()) + "\n";
    text += "Render order priority: " + std::to_string(get_renderOrderPriority());
    return UIText(text);
}

void RaycasterBase::OnEnable()
{
    UIComponentBase::OnEnable();
    RaycasterRegistry::Add(Ref<RaycasterBase>(this));
}

void RaycasterBase::OnDisable()
{
    // Undoes OnEnable in reverse order, so the raycaster has left the list before the base class
    // runs its own disable step.
    RaycasterRegistry::Remove(Ref<RaycasterBase>(this));
    UIComponentBase::OnDisable();
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
// The warning is switched off around this function because get_Priority is deprecated and taking
// its address would raise it.
void RaycasterBase::DescribeClass(ambrel::ClassBuilder<RaycasterBase>& c)
{
    constexpr uint32_t kVirtual = ambrel::kMethodPublic | ambrel::kMethodVirtual;
    c.Parent<UIComponentBase>()
        .Flags(ambrel::kTypeAttrAbstract)
        .Method<&RaycasterBase::Raycast>("Raycast", kVirtual | ambrel::kMethodAbstract)
        .Method<&RaycasterBase::get_EventCamera>("get_EventCamera", kVirtual | ambrel::kMethodAbstract)
        .Method<&RaycasterBase::get_Priority>("get_Priority", kVirtual)
        .Method<&RaycasterBase::get_sortOrderPriority>("get_sortOrderPriority", kVirtual)
        .Method<&RaycasterBase::get_renderOrderPriority>("get_renderOrderPriority", kVirtual)
        .Method<&RaycasterBase::ToString>("ToString", kVirtual);
}
#pragma GCC diagnostic pop

void RaycasterRegistry::Add(Ref<RaycasterBase> raycaster)
{
    Ref<RaycasterList> list = All();
    // Adding a listed raycaster again changes nothing, so it keeps its first place and a single
    // Remove is enough.
    if (!list->Contains(raycaster))
        list->Add(raycaster);
}

void RaycasterRegistry::Remove(Ref<RaycasterBase> raycaster)
{
    Ref<RaycasterList> list = All();
    if (list->Contains(raycaster))
        list->Remove(raycaster);
}

// Never returns null. Callers share the live list, so enabling or disabling a raycaster during a
// loop over it changes the list being walked.
Ref<RaycasterRegistry::RaycasterList> RaycasterRegistry::All()
{
    StaticFields& statics = Statics<RaycasterRegistry>();
    if (statics.raycasters.GetObject() == nullptr)
        statics.raycasters = New<RaycasterList>();
    return statics.raycasters;
}

void RaycasterRegistry::DescribeClass(ambrel::ClassBuilder<RaycasterRegistry>& c)
{
    // Abstract and sealed together are how .NET metadata marks a static class.
    c.Flags(ambrel::kTypeAttrAbstract | ambrel::kTypeAttrSealed)
        .StaticField("s_Raycasters", &s_Statics.raycasters, ambrel::kFieldPrivate)
        .Method<&RaycasterRegistry::Add>("Add", ambrel::kMethodStatic)
        .Method<&RaycasterRegistry::Remove>("Remove", ambrel::kMethodStatic)
        .Method<&RaycasterRegistry::All>("All", ambrel::kMethodStatic);
}

void DescribeRaycasterClasses(ambrel::ImageBuilder& image)
{
    image.Add<RaycasterBase>("VeltoEngine.UI", "RaycasterBase");
    image.Add<RaycasterRegistry>("VeltoEngine.UI", "RaycasterRegistry");
}
} // namespace VeltoEngine::UI
