#include "Scripts/VeltoEngine/GUI.h"

namespace VeltoEngine
{
namespace
{
Ref<LayoutOption> MakeLayoutOption(int32_t type, System::Object* value)
{
    Ref<LayoutOption> option = New<LayoutOption>();
    option->type = type;
    option->value = Ref<System::Object>::FromObject(value);
    return option;
}
} // namespace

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
    return MakeLayoutOption(LayoutOption::kFixedWidth, ambrel::BoxValue(ambrel::ClassOf<float>(), &width));
}

Ref<LayoutOption> GUIAutoLayout::FixedHeight(float height)
{
    return MakeLayoutOption(LayoutOption::kFixedHeight, ambrel::BoxValue(ambrel::ClassOf<float>(), &height));
}

Ref<LayoutOption> GUIAutoLayout::StretchWidth(bool stretch)
{
    const int32_t value = stretch ? 1 : 0;
    return MakeLayoutOption(LayoutOption::kStretchWidth, ambrel::BoxValue(ambrel::ClassOf<int32_t>(), &value));
}

Ref<LayoutOption> GUIAutoLayout::StretchHeight(bool stretch)
{
    const int32_t value = stretch ? 1 : 0;
    return MakeLayoutOption(LayoutOption::kStretchHeight, ambrel::BoxValue(ambrel::ClassOf<int32_t>(), &value));
}

void GUIAutoLayout::ShowLabel(Ref<System::String> text, Options options)
{
    static InternalCall<void(System::String*, Array<LayoutOption>*)> s_Call(
        "VeltoEngine.GUIAutoLayout::ShowLabel(System.String,VeltoEngine.LayoutOption[])");
    s_Call(text.Get(), options.Get());
}

bool GUIAutoLayout::ShowButton(Ref<System::String> text, Options options)
{
    static InternalCall<int32_t(System::String*, Array<LayoutOption>*)> s_Call(
        "VeltoEngine.GUIAutoLayout::ShowButton(System.String,VeltoEngine.LayoutOption[])");
    return s_Call(text.Get(), options.Get()) != 0;
}

void GUIAutoLayout::AddSpace(float pixels)
{
    static InternalCall<void(float)> s_Call("VeltoEngine.GUIAutoLayout::AddSpace(System.Single)");
    s_Call(pixels);
}

void GUIAutoLayout::AddFlexibleSpace()
{
    static InternalCall<void()> s_Call("VeltoEngine.GUIAutoLayout::AddFlexibleSpace()");
    s_Call();
}

void GUIAutoLayout::OpenRow(Options options)
{
    static InternalCall<void(Array<LayoutOption>*)> s_Call(
        "VeltoEngine.GUIAutoLayout::OpenRow(VeltoEngine.LayoutOption[])");
    s_Call(options.Get());
}

void GUIAutoLayout::CloseRow()
{
    static InternalCall<void()> s_Call("VeltoEngine.GUIAutoLayout::CloseRow()");
    s_Call();
}

void GUIAutoLayout::OpenColumn(Options options)
{
    static InternalCall<void(Array<LayoutOption>*)> s_Call(
        "VeltoEngine.GUIAutoLayout::OpenColumn(VeltoEngine.LayoutOption[])");
    s_Call(options.Get());
}

void GUIAutoLayout::CloseColumn()
{
    static InternalCall<void()> s_Call("VeltoEngine.GUIAutoLayout::CloseColumn()");
    s_Call();
}

Rect GUIAutoLayout::ShowWindow(int32_t id, Rect screenRect, Ref<GUI::WindowFunction> function,
                               Ref<System::String> title, Options options)
{
    static InternalCall<void(int32_t, Rect*, GUI::WindowFunction*, System::String*, Array<LayoutOption>*, Rect*)>
        s_Call("VeltoEngine.GUIAutoLayout::ShowWindow(System.Int32,VeltoEngine.Rect&,"
               "VeltoEngine.GUI/WindowFunction,System.String,VeltoEngine.LayoutOption[],VeltoEngine.Rect&)");
    Rect result = screenRect;
    s_Call(id, &screenRect, function.Get(), title.Get(), options.Get(), &result);
    return result;
}

void GUIAutoLayout::DescribeClass(ambrel::ClassBuilder<GUIAutoLayout>& c)
{
    c.Flags(ambrel::kTypeAttrSealed);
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
    image.Add<GUI>("VeltoEngine", "GUI");
    image.Add<GUI::WindowFunction>("VeltoEngine", "GUI/WindowFunction");
    image.Add<LayoutOption>("VeltoEngine", "LayoutOption");
    image.Add<GUIAutoLayout>("VeltoEngine", "GUIAutoLayout");
    image.Add<GUITexture>("VeltoEngine", "GUITexture");
}
} // namespace VeltoEngine
