#include "Scripts/VeltoEngine/GUIContent.h"

#include "Platform/ambrel/ManagedException.h"
#include "Runtime/math/Rect.h"
#include "Runtime/math/Vector2.h"

namespace VeltoEngine
{
namespace
{
Ref<System::String> GUIContentEmptyText()
{
    return Ref<System::String>(System::String::New(""));
}
} // namespace

void GUIContent::StaticConstructor()
{
    s_Statics.sharedText = New<GUIContent>();
    s_Statics.sharedImage = New<GUIContent>();
    s_Statics.sharedTextImage = New<GUIContent>();
    s_Statics.emptyContent = New<GUIContent>(GUIContentEmptyText());
}

void GUIContent::Ctor()
{
    m_Text = GUIContentEmptyText();
    m_Image = nullptr;
    m_Tooltip = GUIContentEmptyText();
}

void GUIContent::Ctor(Ref<System::String> text)
{
    Ctor(text, Ref<Texture>(), GUIContentEmptyText());
}

void GUIContent::Ctor(Ref<System::String> text, Ref<System::String> tooltip)
{
    Ctor(text, Ref<Texture>(), tooltip);
}

void GUIContent::Ctor(Ref<System::String> text, Ref<Texture> image, Ref<System::String> tooltip)
{
    Ctor();
    m_Text = text;
    m_Image = image;
    m_Tooltip = tooltip;
}

void GUIContent::Ctor(Ref<GUIContent> other)
{
    if (other.GetObject() == nullptr)
        ambrel::RaiseNullReference();
    m_Text = other->m_Text;
    m_Image = other->m_Image;
    m_Tooltip = other->m_Tooltip;
}

Ref<GUIContent> GUIContent::ShareText(Ref<System::String> text)
{
    Ref<GUIContent> shared = Statics<GUIContent>().sharedText;
    shared->m_Text = text;
    shared->m_Tooltip = GUIContentEmptyText();
    return shared;
}

Ref<GUIContent> GUIContent::ShareImage(Ref<Texture> image)
{
    Ref<GUIContent> shared = Statics<GUIContent>().sharedImage;
    shared->m_Image = image;
    shared->m_Tooltip = GUIContentEmptyText();
    return shared;
}

void GUIContent::ClearShared()
{
    StaticFields& statics = Statics<GUIContent>();
    statics.sharedText->m_Text = nullptr;
    statics.sharedText->m_Tooltip = GUIContentEmptyText();
    statics.sharedImage->m_Image = nullptr;
    statics.sharedImage->m_Tooltip = GUIContentEmptyText();
    statics.sharedTextImage->m_Text = nullptr;
    statics.sharedTextImage->m_Image = nullptr;
}

void GUIContent::DescribeClass(ambrel::ClassBuilder<GUIContent>& c)
{
    constexpr uint32_t kStatic = ambrel::kMethodPublic | ambrel::kMethodStatic;
    c.Flags(ambrel::kTypeAttrSerializable)
        .Field("m_Text", &GUIContent::m_Text, ambrel::kFieldPrivate)
        .Field("m_Image", &GUIContent::m_Image, ambrel::kFieldPrivate)
        .Field("m_Tooltip", &GUIContent::m_Tooltip, ambrel::kFieldPrivate)
        .StaticConstructor<&GUIContent::StaticConstructor>()
        .Constructor<static_cast<void (GUIContent::*)()>(&GUIContent::Ctor)>()
        .Constructor<static_cast<void (GUIContent::*)(Ref<System::String>)>(&GUIContent::Ctor)>()
        .Constructor<static_cast<void (GUIContent::*)(Ref<System::String>, Ref<System::String>)>(&GUIContent::Ctor)>()
        .Constructor<static_cast<void (GUIContent::*)(Ref<System::String>, Ref<Texture>, Ref<System::String>)>(
            &GUIContent::Ctor)>()
        .Constructor<static_cast<void (GUIContent::*)(Ref<GUIContent>)>(&GUIContent::Ctor)>()
        .Method<&GUIContent::GetText>("GetText")
        .Method<&GUIContent::SetText>("SetText")
        .Method<&GUIContent::SetImage>("SetImage")
        .Method<&GUIContent::SetTooltip>("SetTooltip")
        .Method<&GUIContent::ShareText>("ShareText", kStatic)
        .Method<&GUIContent::ShareImage>("ShareImage", kStatic)
        .Method<&GUIContent::ClearShared>("ClearShared", kStatic);
}

void GUIClip::Push(Rect screenRect, Vector2 scrollOffset, Vector2 renderOffset, bool resetOffset)
{
    Internal_Push(screenRect, scrollOffset, renderOffset, resetOffset);
}

void GUIClip::Pop()
{
    Internal_Pop();
}

void GUIClip::Internal_Push(Rect screenRect, Vector2 scrollOffset, Vector2 renderOffset, bool resetOffset)
{
    static InternalCall<void(Rectf*, Vector2f*, Vector2f*, int32_t)> s_Call(
        "VeltoEngine.GUIClip::INTERNAL_CALL_Internal_Push(VeltoEngine.Rect&,VeltoEngine.Vector2&,VeltoEngine.Vector2&,"
        "System.Boolean)");
    Rectf rect(screenRect.m_XMin, screenRect.m_YMin, screenRect.m_Width, screenRect.m_Height);
    Vector2f scroll(scrollOffset.x, scrollOffset.y);
    Vector2f render(renderOffset.x, renderOffset.y);
    s_Call(&rect, &scroll, &render, resetOffset ? 1 : 0);
}

void GUIClip::Internal_Pop()
{
    static InternalCall<void()> s_Call("VeltoEngine.GUIClip::Internal_Pop()");
    s_Call();
}

void GUIClip::DescribeClass(ambrel::ClassBuilder<GUIClip>& c)
{
    constexpr uint32_t kStatic = ambrel::kMethodPublic | ambrel::kMethodStatic;
    c.Flags(ambrel::kTypeAttrSealed)
        .Method<&GUIClip::Push>("Push", kStatic)
        .Method<&GUIClip::Pop>("Pop", kStatic)
        .Method<&GUIClip::Internal_Push>("Internal_Push", ambrel::kMethodPrivate | ambrel::kMethodStatic)
        .Method<&GUIClip::Internal_Pop>("Internal_Pop", ambrel::kMethodPrivate | ambrel::kMethodStatic);
}
} // namespace VeltoEngine
