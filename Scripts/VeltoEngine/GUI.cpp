#include "Scripts/VeltoEngine/GUI.h"

namespace VeltoEngine
{
Rect GUI::Window(int32_t id, Rect clientRect, Ref<WindowFunction> function, Ref<System::String> title)
{
    static InternalCall<void(int32_t, Rect*, WindowFunction*, System::String*, Rect*)> s_Call(
        "VeltoEngine.GUI::INTERNAL_CALL_Internal_DoWindow(System.Int32,VeltoEngine.Rect&,"
        "VeltoEngine.GUI/WindowFunction,System.String,VeltoEngine.Rect&)");
    Rect result = clientRect;
    s_Call(id, &clientRect, function.Get(), title.Get(), &result);
    return result;
}

void GUI::DescribeClass(ambrel::ClassBuilder<GUI>& c)
{
    c.Flags(ambrel::kTypeAttrSealed);
}

void GUILayout::Label(Ref<System::String> text)
{
    static InternalCall<void(System::String*)> s_Call("VeltoEngine.GUILayout::Label(System.String)");
    s_Call(text.Get());
}

bool GUILayout::Button(Ref<System::String> text, float width, float height)
{
    static InternalCall<int32_t(System::String*, float, float)> s_Call(
        "VeltoEngine.GUILayout::Button(System.String,System.Single,System.Single)");
    return s_Call(text.Get(), width, height) != 0;
}

void GUILayout::BeginHorizontal()
{
    static InternalCall<void()> s_Call("VeltoEngine.GUILayout::BeginHorizontal()");
    s_Call();
}

void GUILayout::EndHorizontal()
{
    static InternalCall<void()> s_Call("VeltoEngine.GUILayout::EndHorizontal()");
    s_Call();
}

void GUILayout::BeginVertical()
{
    static InternalCall<void()> s_Call("VeltoEngine.GUILayout::BeginVertical()");
    s_Call();
}

void GUILayout::EndVertical()
{
    static InternalCall<void()> s_Call("VeltoEngine.GUILayout::EndVertical()");
    s_Call();
}

void GUILayout::Space(float pixels)
{
    static InternalCall<void(float)> s_Call("VeltoEngine.GUILayout::Space(System.Single)");
    s_Call(pixels);
}

void GUILayout::FlexibleSpace()
{
    static InternalCall<void()> s_Call("VeltoEngine.GUILayout::FlexibleSpace()");
    s_Call();
}

void GUILayout::DescribeClass(ambrel::ClassBuilder<GUILayout>& c)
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
    image.Add<GUILayout>("VeltoEngine", "GUILayout");
    image.Add<GUITexture>("VeltoEngine", "GUITexture");
}
} // namespace VeltoEngine
