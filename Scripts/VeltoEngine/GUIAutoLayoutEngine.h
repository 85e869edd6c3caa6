#pragma once
// The automatic-layout front's engine behind GUIAutoLayout: each control asks
// the layout engine (GUILayoutUtility) for its rectangle, then runs the GUI
// control with it and the current skin's style; rows and columns open nested
// layout groups, spaces add fixed or stretching gaps.
//
// Main thread only, inside a GUI pass.
#include <cstdint>

#include "Platform/ambrel/ClassBuilder.h"
#include "Platform/ambrel/Script.h"
#include "Scripts/VeltoEngine/GUI.h"
#include "Scripts/VeltoEngine/GUIContent.h"
#include "Scripts/VeltoEngine/GUIStyle.h"

namespace VeltoEngine
{
class GUIAutoLayoutEngine : public GUIAutoLayoutBackend
{
public:
    void ShowLabel(Ref<System::String> text, Options options) override;
    bool ShowButton(Ref<System::String> text, Options options) override;
    bool ShowToggle(bool value, Ref<System::String> text, Options options) override;
    // The text core with the skin's text area style and no length limit;
    // while the field holds the keyboard it is measured with the IME
    // composition appended.
    Ref<System::String> EditText(Ref<System::String> text, bool multiline, Options options) override;
    void AddSpace(float pixels) override;
    // A gap of weight 10000, so it takes nearly all spare room against
    // ordinary stretching controls (weight 1).
    void AddFlexibleSpace() override;
    void OpenRow(Options options) override;
    void CloseRow() override;
    void OpenColumn(Options options) override;
    void CloseColumn() override;
    // A window laid out by its contents' requests, with the skin's window
    // style; the function runs in the window's pass.
    Rect ShowWindow(int32_t id, Rect screenRect, Ref<GUI::WindowFunction> function, Ref<System::String> title,
                    Options options) override;
    void DragWindow(Rect position) override;

    static bool ShowContentButton(Ref<GUIContent> content, Options options);
    static bool ShowContentToggle(bool value, Ref<GUIContent> content, Options options);
    // A laid-out window with the given title and style; ShowWindow is this
    // with the skin's window style.
    static Rect RunWindow(int32_t id, Rect screenRect, Ref<GUI::WindowFunction> function, Ref<GUIContent> title,
                          Ref<GUIStyle> style, Options options);

    // A box over the group unless both are the none style and the empty
    // content (by identity).
    static void OpenRowStyled(Ref<GUIContent> content, Ref<GUIStyle> style, Options options);
    static void OpenColumnStyled(Ref<GUIContent> content, Ref<GUIStyle> style, Options options);
    // A fixed screen area with its own layout, clipped as a group.
    static void OpenAreaStyled(Rect screenRect, Ref<GUIContent> content, Ref<GUIStyle> style);
    // In an event an earlier control used, nothing is closed: the area's
    // group and clip stay open for the rest of the event.
    static void CloseArea();
    // A laid-out scroll view; the offset after this event's bars.
    static Vector2 OpenScrollViewStyled(Vector2 scrollOffset, bool alwaysShowHorizontal, bool alwaysShowVertical,
                                        Ref<GUIStyle> horizontalBar, Ref<GUIStyle> verticalBar,
                                        Ref<GUIStyle> background, Options options);
    static void CloseScrollViewWheel(bool handleScrollWheel);

    static void DescribeClass(ambrel::ClassBuilder<GUIAutoLayoutEngine>& c);

private:
    static void OpenGroup(Ref<GUIContent> content, Ref<GUIStyle> style, Options options, bool vertical);
};

// What a laid-out window's pass runs: the window's top-level group set up
// from the stored rectangle, options and style (in the layout event), then
// the caller's function.
class LayoutWindowCall : public System::Object
{
public:
    Ref<GUI::WindowFunction> function;
    Rect screenRect{};
    Ref<Array<LayoutOption>> options;
    Ref<GUIStyle> style;

    void Run(int32_t windowId);

    static void DescribeClass(ambrel::ClassBuilder<LayoutWindowCall>& c);
};

void DescribeGUIAutoLayoutEngineClasses(ambrel::ImageBuilder& image);
} // namespace VeltoEngine
