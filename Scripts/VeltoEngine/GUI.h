#pragma once
// The immediate-mode GUI as the game's start-up screens reach it: a window
// whose contents a window function lays out (labels, buttons, rows and
// columns), and the screen-space GUITexture. Every member is an internal call;
// the natives belong to the immediate-mode GUI module. Main thread only, from
// a component's GUI message.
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

    // The window's rectangle after this event's input and layout.
    static Rect Window(int32_t id, Rect clientRect, Ref<WindowFunction> function, Ref<System::String> title);

    static void DescribeClass(ambrel::ClassBuilder<GUI>& c);
};

class GUILayout : public System::Object
{
public:
    static void Label(Ref<System::String> text);
    // True in the event in which it was clicked. A size of 0 leaves the
    // layout's own.
    static bool Button(Ref<System::String> text, float width, float height);
    static void BeginHorizontal();
    static void EndHorizontal();
    static void BeginVertical();
    static void EndVertical();
    static void Space(float pixels);
    static void FlexibleSpace();

    static void DescribeClass(ambrel::ClassBuilder<GUILayout>& c);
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
