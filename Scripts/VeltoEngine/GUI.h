#pragma once
// The immediate-mode GUI as the game's start-up screens reach it: windows and
// controls placed by the automatic-layout front (GUIAutoLayout: labels,
// buttons, rows, columns, gaps and laid-out windows, with fixed-size and
// stretch options), and the screen-space GUITexture. Each call goes to the
// immediate-mode GUI module through an internal call of its own name. Main
// thread only, from a component's GUI message.
#include <cstdint>

#include "Platform/ambrel/ClassBuilder.h"
#include "Platform/ambrel/Script.h"
#include "Scripts/VeltoEngine/Behaviour.h"
#include "Scripts/VeltoEngine/Color.h"
#include "Scripts/VeltoEngine/Rect.h"
#include "Scripts/VeltoEngine/ScriptDelegate.h"

namespace VeltoEngine
{
class GUI : public System::Object
{
public:
    // Lays out a window's contents; called with the window's id.
    class WindowFunction : public ScriptAction<WindowFunction, int32_t>
    {
    };

    static void DescribeClass(ambrel::ClassBuilder<GUI>& c);
};

// A fixed size or a stretch switch appended to a control call: the kind and
// its boxed value (a float size, or an int 1 or 0).
class LayoutOption : public System::Object
{
public:
    static constexpr int32_t kFixedWidth = 0;
    static constexpr int32_t kFixedHeight = 1;
    static constexpr int32_t kStretchWidth = 6;
    static constexpr int32_t kStretchHeight = 7;

    int32_t type = 0;
    Ref<System::Object> value;

    static void DescribeClass(ambrel::ClassBuilder<LayoutOption>& c);
};

class GUIAutoLayout : public System::Object
{
public:
    using Options = Ref<Array<LayoutOption>>;

    static Ref<LayoutOption> FixedWidth(float width);
    static Ref<LayoutOption> FixedHeight(float height);
    static Ref<LayoutOption> StretchWidth(bool stretch);
    static Ref<LayoutOption> StretchHeight(bool stretch);

    static void ShowLabel(Ref<System::String> text, Options options);
    // True in the event in which it was clicked.
    static bool ShowButton(Ref<System::String> text, Options options);
    static void AddSpace(float pixels);
    static void AddFlexibleSpace();
    static void OpenRow(Options options);
    static void CloseRow();
    static void OpenColumn(Options options);
    static void CloseColumn();
    // The window's rectangle after this event's input and layout.
    static Rect ShowWindow(int32_t id, Rect screenRect, Ref<GUI::WindowFunction> function, Ref<System::String> title,
                           Options options);

    static void DescribeClass(ambrel::ClassBuilder<GUIAutoLayout>& c);
};

class GUITexture : public Behaviour
{
public:
    void set_pixelInset(Rect inset);
    Color get_color();
    void set_color(Color color);

    static void DescribeClass(ambrel::ClassBuilder<GUITexture>& c);
};

void DescribeGUIClasses(ambrel::ImageBuilder& image);
} // namespace VeltoEngine
