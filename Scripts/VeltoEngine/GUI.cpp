#include "Scripts/VeltoEngine/GUI.h"

#include <string>

#include "Scripts/VeltoEngine/GUIContent.h"
#include "Scripts/VeltoEngine/GUIEvent.h"
#include "Scripts/VeltoEngine/GUIStyle.h"
#include "Scripts/VeltoEngine/GUIUtility.h"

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

void GUI::SetSkin(Ref<GUISkin> skin)
{
    GUIAutoLayout::Backend("SetSkin")->SetSkin(skin);
}

void GUI::DragWindow(Rect position)
{
    GUIAutoLayout::Backend("DragWindow")->DragWindow(position);
}

void GUI::DescribeClass(ambrel::ClassBuilder<GUI>& c)
{
    c.Flags(ambrel::kTypeAttrSealed);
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

void GUIAutoLayoutBackend::SetSkin(Ref<GUISkin>)
{
    Raise<System::NotSupportedException>("GUIAutoLayoutBackend.SetSkin");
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

void GUITexture::DescribeClass(ambrel::ClassBuilder<GUITexture>& c)
{
    c.Parent<Behaviour>().Flags(ambrel::kTypeAttrSealed);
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
