#include "Scripts/VeltoEngine/GUI.h"

#include <string>

#include "Platform/ambrel/ManagedObject.h"
#include "Runtime/math/Rect.h"

#include "Scripts/VeltoEngine/GUIContent.h"
#include "Scripts/VeltoEngine/GUIEvent.h"
#include "Scripts/VeltoEngine/GUILayoutUtility.h"
#include "Scripts/VeltoEngine/GUIStyle.h"
#include "Scripts/VeltoEngine/GUIUtility.h"
#include "Scripts/VeltoEngine/Object.h"

namespace VeltoEngine
{
namespace
{
Ref<LayoutOption> GUIMakeLayoutOption(int32_t type, System::Object* value)
{
    Ref<LayoutOption> option = New<LayoutOption>();
    option->type = type;
    option->value = Ref<System::Object>::FromObject(value);
    return option;
}
} // namespace

namespace
{
constexpr int32_t kGUIPassiveFocus = 2;
constexpr int32_t kGUIRepaintEvent = 7;
constexpr int32_t kGUILayoutEvent = 8;

void* GUIStylePointer(const Ref<GUIStyle>& style)
{
    if (style.GetObject() == nullptr)
        ambrel::RaiseNullReference();
    return style->m_Ptr;
}

Rectf GUINativeRect(const Rect& rect)
{
    return Rectf(rect.m_XMin, rect.m_YMin, rect.m_Width, rect.m_Height);
}
} // namespace

void GUI::StaticConstructor()
{
    s_Statics.boxHint = Ref<System::String>(System::String::New("Box"))->GetHashCode();
    s_Statics.toggleHint = Ref<System::String>(System::String::New("Toggle"))->GetHashCode();
}

Ref<GUISkin> GUI::GetSkin()
{
    GUIUtility::RequireGUIPass();
    return Statics<GUI>().currentSkin;
}

void GUI::SetSkin(Ref<GUISkin> skin)
{
    GUIUtility::RequireGUIPass();
    ApplySkin(skin);
}

void GUI::ApplySkin(Ref<GUISkin> skin)
{
    if (!VeltoEngine::Object::Exists(Ref<VeltoEngine::Object>(skin.Get())))
        skin = GUIUtility::GetDefaultSkin();
    Statics<GUI>().currentSkin = skin;
    if (skin.GetObject() != nullptr)
        skin->MakeCurrent();
}

void GUI::set_changed(bool changed)
{
    static InternalCall<void(int32_t)> s_Call("VeltoEngine.GUI::set_changed(System.Boolean)");
    s_Call(changed ? 1 : 0);
}

void GUI::ShowLabel(Rect position, Ref<GUIContent> content, Ref<GUIStyle> style)
{
    GUIUtility::RequireGUIPass();
    static InternalCall<void(Rectf*, GUIContent*, void*)> s_Call(
        "VeltoEngine.GUI::INTERNAL_CALL_DoLabel(VeltoEngine.Rect&,VeltoEngine.GUIContent,System.IntPtr)");
    Rectf native = GUINativeRect(position);
    s_Call(&native, content.Get(), GUIStylePointer(style));
}

void GUI::ShowBox(Rect position, Ref<GUIContent> content, Ref<GUIStyle> style)
{
    GUIUtility::RequireGUIPass();
    const int32_t id = GUIUtility::GetControlID(Statics<GUI>().boxHint, kGUIPassiveFocus);
    Ref<Event> current = Event::get_current();
    if (current.GetObject() != nullptr && current->get_type() == kGUIRepaintEvent)
    {
        if (style.GetObject() == nullptr)
            ambrel::RaiseNullReference();
        style->DrawWithControl(position, content, id, false);
    }
}

bool GUI::ShowButton(Rect position, Ref<GUIContent> content, Ref<GUIStyle> style)
{
    GUIUtility::RequireGUIPass();
    static InternalCall<int32_t(Rectf*, GUIContent*, void*)> s_Call(
        "VeltoEngine.GUI::INTERNAL_CALL_DoButton(VeltoEngine.Rect&,VeltoEngine.GUIContent,System.IntPtr)");
    Rectf native = GUINativeRect(position);
    return s_Call(&native, content.Get(), GUIStylePointer(style)) != 0;
}

bool GUI::ShowTextButton(Rect position, Ref<System::String> text)
{
    Ref<GUISkin> skin = Statics<GUI>().currentSkin;
    if (skin.GetObject() == nullptr)
        ambrel::RaiseNullReference();
    return ShowButton(position, GUIContent::ShareText(text), skin->get_button());
}

bool GUI::ShowToggle(Rect position, bool value, Ref<GUIContent> content, Ref<GUIStyle> style)
{
    GUIUtility::RequireGUIPass();
    const int32_t id = GUIUtility::GetControlID(Statics<GUI>().toggleHint, kGUIPassiveFocus, position);
    static InternalCall<int32_t(Rectf*, int32_t, int32_t, GUIContent*, void*)> s_Call(
        "VeltoEngine.GUI::INTERNAL_CALL_DoToggle(VeltoEngine.Rect&,System.Int32,System.Boolean,VeltoEngine."
        "GUIContent,System.IntPtr)");
    Rectf native = GUINativeRect(position);
    return s_Call(&native, id, value ? 1 : 0, content.Get(), GUIStylePointer(style)) != 0;
}

Rect GUI::ShowWindow(int32_t id, Rect clientRect, Ref<WindowFunction> function, Ref<GUIContent> title,
                     Ref<GUIStyle> style)
{
    GUIUtility::RequireGUIPass();
    return RunWindow(id, clientRect, function, title, style, GetSkin(), true);
}

Rect GUI::RunWindow(int32_t id, Rect clientRect, Ref<WindowFunction> function, Ref<GUIContent> title,
                    Ref<GUIStyle> style, Ref<GUISkin> skin, bool forceRect)
{
    static InternalCall<void(int32_t, int32_t, Rectf*, WindowFunction*, GUIContent*, GUIStyle*, GUISkin*, int32_t,
                             Rectf*)>
        s_Call("VeltoEngine.GUI::INTERNAL_CALL_Internal_DoWindow(System.Int32,System.Int32,VeltoEngine.Rect&,"
               "VeltoEngine.GUI/WindowFunction,VeltoEngine.GUIContent,VeltoEngine.GUIStyle,VeltoEngine.GUISkin,"
               "System.Boolean,VeltoEngine.Rect&)");
    Rectf client = GUINativeRect(clientRect);
    Rectf result = client;
    s_Call(id, Statics<GUIUtility>().ownerInstanceId, &client, function.Get(), title.Get(), style.Get(), skin.Get(),
           forceRect ? 1 : 0, &result);
    return Rect(result.x, result.y, result.width, result.height);
}

void GUI::CallWindowDelegate(Ref<WindowFunction> function, int32_t id, int32_t, Ref<GUISkin> skin, int32_t forceRect,
                             float width, float height, Ref<GUIStyle> style)
{
    GUILayoutUtility::SelectCache(id, true);
    Ref<GUISkin> kept = GetSkin();
    Ref<Event> current = Event::get_current();
    const bool layout = current.GetObject() != nullptr && current->get_type() == kGUILayoutEvent;
    if (layout)
    {
        Ref<Array<LayoutOption>> options;
        if (forceRect != 0)
        {
            options = Array<LayoutOption>::New(2);
            (*options)[0] = GUIAutoLayout::FixedWidth(width);
            (*options)[1] = GUIAutoLayout::FixedHeight(height);
        }
        GUILayoutUtility::BeginWindow(id, style, options);
    }
    else
    {
        GUILayoutUtility::BeginWindow(id, GUIStyle::get_none(), nullptr);
    }
    SetSkin(skin);
    if (function.GetObject() == nullptr)
        ambrel::RaiseNullReference();
    function->Invoke(id);
    if (layout)
        GUILayoutUtility::LayoutContainer();
    SetSkin(kept);
}

void GUI::Internal_DragWindow(Rect position)
{
    static InternalCall<void(Rectf*)> s_Call("VeltoEngine.GUI::INTERNAL_CALL_DragWindow(VeltoEngine.Rect&)");
    Rectf native = GUINativeRect(position);
    s_Call(&native);
}

void GUI::DragWindow(Rect position)
{
    GUIAutoLayout::Backend("DragWindow")->DragWindow(position);
}

void GUI::DescribeClass(ambrel::ClassBuilder<GUI>& c)
{
    c.Flags(ambrel::kTypeAttrSealed)
        .StaticField("boxHint", &s_Statics.boxHint, ambrel::kFieldPrivate)
        .StaticField("toggleHint", &s_Statics.toggleHint, ambrel::kFieldPrivate)
        .StaticField("currentSkin", &s_Statics.currentSkin, ambrel::kFieldPrivate)
        .StaticConstructor<&GUI::StaticConstructor>()
        .Method<&GUI::CallWindowDelegate>("CallWindowDelegate", ambrel::kMethodPrivate | ambrel::kMethodStatic);
}

void LayoutOption::DescribeClass(ambrel::ClassBuilder<LayoutOption>& c)
{
    c.Flags(ambrel::kTypeAttrSealed)
        .Field("type", &LayoutOption::type, ambrel::kFieldPrivate)
        .Field("value", &LayoutOption::value, ambrel::kFieldPrivate);
}

Ref<LayoutOption> GUIAutoLayout::FixedWidth(float width)
{
    return GUIMakeLayoutOption(LayoutOption::kFixedWidth, ambrel::BoxValue(ambrel::ClassOf<float>(), &width));
}

Ref<LayoutOption> GUIAutoLayout::FixedHeight(float height)
{
    return GUIMakeLayoutOption(LayoutOption::kFixedHeight, ambrel::BoxValue(ambrel::ClassOf<float>(), &height));
}

Ref<LayoutOption> GUIAutoLayout::StretchWidth(bool stretch)
{
    const int32_t value = stretch ? 1 : 0;
    return GUIMakeLayoutOption(LayoutOption::kStretchWidth, ambrel::BoxValue(ambrel::ClassOf<int32_t>(), &value));
}

Ref<LayoutOption> GUIAutoLayout::StretchHeight(bool stretch)
{
    const int32_t value = stretch ? 1 : 0;
    return GUIMakeLayoutOption(LayoutOption::kStretchHeight, ambrel::BoxValue(ambrel::ClassOf<int32_t>(), &value));
}

void GUIAutoLayout::SetBackend(Ref<GUIAutoLayoutBackend> backend)
{
    Statics<GUIAutoLayout>().backend = backend;
}

Ref<GUIAutoLayoutBackend> GUIAutoLayout::Backend(const char* member)
{
    Ref<GUIAutoLayoutBackend> backend = Statics<GUIAutoLayout>().backend;
    if (backend.GetObject() == nullptr)
        Raise<System::NotSupportedException>(
            (std::string("GUIAutoLayout.") + member + ": no immediate-mode GUI layout engine is installed").c_str());
    return backend;
}

void GUIAutoLayout::ShowLabel(Ref<System::String> text, Options options)
{
    Backend("ShowLabel")->ShowLabel(text, options);
}

bool GUIAutoLayout::ShowButton(Ref<System::String> text, Options options)
{
    return Backend("ShowButton")->ShowButton(text, options);
}

bool GUIAutoLayout::ShowToggle(bool value, Ref<System::String> text, Options options)
{
    return Backend("ShowToggle")->ShowToggle(value, text, options);
}

Ref<System::String> GUIAutoLayout::TextField(Ref<System::String> text, Options options)
{
    return Backend("TextField")->EditText(text, false, options);
}

void GUIAutoLayout::AddSpace(float pixels)
{
    Backend("AddSpace")->AddSpace(pixels);
}

void GUIAutoLayout::AddFlexibleSpace()
{
    Backend("AddFlexibleSpace")->AddFlexibleSpace();
}

void GUIAutoLayout::OpenRow(Options options)
{
    Backend("OpenRow")->OpenRow(options);
}

void GUIAutoLayout::CloseRow()
{
    Backend("CloseRow")->CloseRow();
}

void GUIAutoLayout::OpenColumn(Options options)
{
    Backend("OpenColumn")->OpenColumn(options);
}

void GUIAutoLayout::CloseColumn()
{
    Backend("CloseColumn")->CloseColumn();
}

Rect GUIAutoLayout::ShowWindow(int32_t id, Rect screenRect, Ref<GUI::WindowFunction> function,
                               Ref<System::String> title, Options options)
{
    return Backend("ShowWindow")->ShowWindow(id, screenRect, function, title, options);
}

void GUIAutoLayout::DescribeClass(ambrel::ClassBuilder<GUIAutoLayout>& c)
{
    c.Flags(ambrel::kTypeAttrSealed).StaticField("backend", &s_Statics.backend, ambrel::kFieldPrivate);
}

// The base answers as if no engine were there: every call raises.
void GUIAutoLayoutBackend::ShowLabel(Ref<System::String>, Options)
{
    Raise<System::NotSupportedException>("GUIAutoLayoutBackend.ShowLabel");
}

bool GUIAutoLayoutBackend::ShowButton(Ref<System::String>, Options)
{
    Raise<System::NotSupportedException>("GUIAutoLayoutBackend.ShowButton");
    return false;
}

bool GUIAutoLayoutBackend::ShowToggle(bool, Ref<System::String>, Options)
{
    Raise<System::NotSupportedException>("GUIAutoLayoutBackend.ShowToggle");
    return false;
}

Ref<System::String> GUIAutoLayoutBackend::EditText(Ref<System::String>, bool, Options)
{
    Raise<System::NotSupportedException>("GUIAutoLayoutBackend.EditText");
    return nullptr;
}

void GUIAutoLayoutBackend::AddSpace(float)
{
    Raise<System::NotSupportedException>("GUIAutoLayoutBackend.AddSpace");
}

void GUIAutoLayoutBackend::AddFlexibleSpace()
{
    Raise<System::NotSupportedException>("GUIAutoLayoutBackend.AddFlexibleSpace");
}

void GUIAutoLayoutBackend::OpenRow(Options)
{
    Raise<System::NotSupportedException>("GUIAutoLayoutBackend.OpenRow");
}

void GUIAutoLayoutBackend::CloseRow()
{
    Raise<System::NotSupportedException>("GUIAutoLayoutBackend.CloseRow");
}

void GUIAutoLayoutBackend::OpenColumn(Options)
{
    Raise<System::NotSupportedException>("GUIAutoLayoutBackend.OpenColumn");
}

void GUIAutoLayoutBackend::CloseColumn()
{
    Raise<System::NotSupportedException>("GUIAutoLayoutBackend.CloseColumn");
}

Rect GUIAutoLayoutBackend::ShowWindow(int32_t, Rect, Ref<GUI::WindowFunction>, Ref<System::String>, Options)
{
    Raise<System::NotSupportedException>("GUIAutoLayoutBackend.ShowWindow");
    return Rect();
}

void GUIAutoLayoutBackend::DragWindow(Rect)
{
    Raise<System::NotSupportedException>("GUIAutoLayoutBackend.DragWindow");
}

void GUIAutoLayoutBackend::DescribeClass(ambrel::ClassBuilder<GUIAutoLayoutBackend>& c)
{
    (void)c;
}

void GUITexture::set_pixelInset(Rect inset)
{
    static InternalCall<void(GUITexture*, Rect*)> s_Call(
        "VeltoEngine.GUITexture::INTERNAL_set_pixelInset(VeltoEngine.Rect&)");
    s_Call(this, &inset);
}

Color GUITexture::get_color()
{
    static InternalCall<void(GUITexture*, Color*)> s_Call(
        "VeltoEngine.GUITexture::INTERNAL_get_color(VeltoEngine.Color&)");
    Color color{};
    s_Call(this, &color);
    return color;
}

void GUITexture::set_color(Color color)
{
    static InternalCall<void(GUITexture*, Color*)> s_Call(
        "VeltoEngine.GUITexture::INTERNAL_set_color(VeltoEngine.Color&)");
    s_Call(this, &color);
}

void GUITexture::set_texture(Ref<Texture> texture)
{
    static InternalCall<void(GUITexture*, Texture*)> s_Call("VeltoEngine.GUITexture::set_texture(VeltoEngine.Texture)");
    s_Call(this, texture.Get());
}

void GUITexture::DescribeClass(ambrel::ClassBuilder<GUITexture>& c)
{
    c.Parent<GUIElement>().Flags(ambrel::kTypeAttrSealed).Method<&GUITexture::set_texture>("set_texture");
}

void DescribeGUIClasses(ambrel::ImageBuilder& image)
{
    DescribeGUIStyleClasses(image);
    DescribeGUISkinClasses(image);
    DescribeGUIUtilityClasses(image);
    image.Add<GUI>("VeltoEngine", "GUI");
    image.Add<GUI::WindowFunction>("VeltoEngine", "GUI/WindowFunction");
    image.Add<LayoutOption>("VeltoEngine", "LayoutOption");
    image.Add<GUIAutoLayoutBackend>("VeltoEngine", "GUIAutoLayoutBackend");
    image.Add<GUIAutoLayout>("VeltoEngine", "GUIAutoLayout");
    image.Add<GUITexture>("VeltoEngine", "GUITexture");
    image.Add<Event>("VeltoEngine", "Event");
    image.Add<GUIContent>("VeltoEngine", "GUIContent");
    image.Add<GUIClip>("VeltoEngine", "GUIClip");
}
} // namespace VeltoEngine
