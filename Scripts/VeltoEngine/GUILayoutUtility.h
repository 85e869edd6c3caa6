#pragma once
// The immediate-mode GUI's layout engine. Controls placed without a rectangle
// register an entry with their size limits during the layout event (type 8),
// inside nested groups; after the owner's OnGUI the engine measures and
// places the tree (widths first, then heights, which may depend on them), and
// every later event of the frame takes the computed rectangles back in the
// same order. One entry tree per owner (script component instance ID) and one
// per GUI window, kept for the life of the program.
//
// Main thread only, inside a GUI pass; all state is static and unlocked.
#include <cstdint>
#include <string>

#include "Platform/ambrel/ClassBuilder.h"
#include "Platform/ambrel/Script.h"
#include "Platform/corlib/CorlibTypes.h"
#include "Platform/corlib/Dictionary.h"
#include "Platform/corlib/List.h"
#include "Scripts/VeltoEngine/GUI.h"
#include "Scripts/VeltoEngine/GUIContent.h"
#include "Scripts/VeltoEngine/GUIStyle.h"
#include "Scripts/VeltoEngine/Rect.h"
#include "Scripts/VeltoEngine/RectOffset.h"

namespace VeltoEngine
{
// One control's request: its size limits, stretch weights and style, and the
// rectangle the placement passes hand out.
class LayoutEntry : public System::Object
{
public:
    float minWidth = 0.0f;
    float maxWidth = 0.0f;
    float minHeight = 0.0f;
    float maxHeight = 0.0f;
    Rect rect{};
    int32_t stretchWidth = 0;
    int32_t stretchHeight = 0;
    // Never null: a missing style becomes the none style.
    Ref<GUIStyle> m_Style;

    struct StaticFields
    {
        Rect dummyRect;
        // Indentation of the nested description text.
        int32_t indentLevel;
    };
    static inline StaticFields s_Statics;
    static void StaticConstructor();

    void Ctor(float minWidth, float maxWidth, float minHeight, float maxHeight, Ref<GUIStyle> style);
    void Ctor(float minWidth, float maxWidth, float minHeight, float maxHeight, Ref<GUIStyle> style,
              Ref<Array<LayoutOption>> options);

    Ref<GUIStyle> get_style() { return m_Style; }
    // Stores the style (none for null) and takes its stretch settings.
    void set_style(Ref<GUIStyle> style);

    virtual Ref<RectOffset> GetMargin();
    virtual void MeasureWidth() {}
    virtual void MeasureHeight() {}
    virtual void PlaceHorizontal(float x, float width);
    virtual void PlaceVertical(float y, float height);
    virtual void ApplyStyleSettings(Ref<GUIStyle> style);
    // The options in order; a value of the wrong boxed type raises
    // InvalidCastException.
    virtual void ApplyOptions(Ref<Array<LayoutOption>> options);

    Ref<System::String> ToString() override;

    static void DescribeClass(ambrel::ClassBuilder<LayoutEntry>& c);

protected:
    std::string DescribeEntry();
};

// Children stacked in a column (isVertical) or a row, with spacing between
// them, padded by the group's style or, for the none style, handing the
// children's outer margins on as its own.
class LayoutGroup : public LayoutEntry
{
public:
    Ref<System::Collections::Generic::List<LayoutEntry>> entries;
    bool isVertical = true;
    // Children placed from 0 rather than the group's own position (areas,
    // scroll views, windows: they open their own clip).
    bool resetOrigin = false;
    float spacing = 0.0f;
    bool uniformSize = true;
    bool isWindowRoot = false;
    int32_t windowId = -1;
    int32_t nextIndex = 0;
    int32_t stretchCountX = 100;
    int32_t stretchCountY = 100;
    bool forcePaddingX = false;
    bool forcePaddingY = false;
    float contentMinWidth = 100.0f;
    float contentMaxWidth = 100.0f;
    float contentMinHeight = 100.0f;
    float contentMaxHeight = 100.0f;
    Ref<RectOffset> ownMargin;

    void Ctor();

    // The next child in registration order; ArgumentException naming the
    // index, the count and the event when the children are used up.
    Ref<LayoutEntry> GetNext();
    void Add(Ref<LayoutEntry> entry);
    void ResetCursor() { nextIndex = 0; }

    Ref<RectOffset> GetMargin() override;
    void MeasureWidth() override;
    void MeasureHeight() override;
    void PlaceHorizontal(float x, float width) override;
    void PlaceVertical(float y, float height) override;
    void ApplyStyleSettings(Ref<GUIStyle> style) override;
    void ApplyOptions(Ref<Array<LayoutOption>> options) override;

    Ref<System::String> ToString() override;

    static void DescribeClass(ambrel::ClassBuilder<LayoutGroup>& c);

private:
    int32_t Count() { return entries->Count(); }
};

// The group of a laid-out scroll view: asks for little room, lays its content
// out at its full measured size and shows bars where the view is smaller.
class ScrollLayoutGroup : public LayoutGroup
{
public:
    float measuredMinWidth = 0.0f;
    float measuredMaxWidth = 0.0f;
    float measuredMinHeight = 0.0f;
    float measuredMaxHeight = 0.0f;
    float viewContentWidth = 0.0f;
    float viewContentHeight = 0.0f;
    bool scrollsHorizontally = true;
    bool scrollsVertically = true;
    bool showHorizontalBar = false;
    bool showVerticalBar = false;
    Ref<GUIStyle> horizontalBarStyle;
    Ref<GUIStyle> verticalBarStyle;

    void Ctor();

    void MeasureWidth() override;
    void MeasureHeight() override;
    void PlaceHorizontal(float x, float width) override;
    void PlaceVertical(float y, float height) override;

    static void DescribeClass(ambrel::ClassBuilder<ScrollLayoutGroup>& c);
};

// Word-wrapped text: its height is measured for the width placed first.
class WrappedTextEntry : public LayoutEntry
{
public:
    Ref<GUIContent> content;
    float fixedMinHeight = 0.0f;
    float fixedMaxHeight = 0.0f;

    void Ctor(Ref<GUIStyle> style, Ref<GUIContent> content, Ref<Array<LayoutOption>> options);

    void MeasureWidth() override;
    void MeasureHeight() override;

    static void DescribeClass(ambrel::ClassBuilder<WrappedTextEntry>& c);
};

// One owner's (or window's) trees: the group receiving entries, the stack of
// open groups (innermost last) and the free areas.
class LayoutCache : public System::Object
{
public:
    Ref<LayoutGroup> topLevel;
    Ref<System::Collections::Generic::List<LayoutGroup>> openGroups;
    Ref<LayoutGroup> windows;

    void Ctor();

    static void DescribeClass(ambrel::ClassBuilder<LayoutCache>& c);
};

class GUILayoutUtility : public System::Object
{
public:
    using Options = Ref<Array<LayoutOption>>;

    struct StaticFields
    {
        Ref<System::Collections::Generic::Dictionary<int32_t, LayoutCache>> storedLayouts;
        Ref<System::Collections::Generic::Dictionary<int32_t, LayoutCache>> storedWindows;
        // Points at the selected cache's three objects.
        Ref<LayoutCache> current;
        Rect dummyRect;
        Ref<GUIStyle> spaceStyle;
    };
    static inline StaticFields s_Statics;
    static void StaticConstructor();

    static Ref<LayoutCache> SelectCache(int32_t id, bool forWindow);
    static void BeginFrame(int32_t ownerInstanceId);
    static void BeginWindow(int32_t windowId, Ref<GUIStyle> style, Options options);
    static Ref<LayoutGroup> BeginLayoutGroup(Ref<GUIStyle> style, Options options, Ref<System::Type> groupType);
    static Ref<LayoutGroup> BeginLayoutArea(Ref<GUIStyle> style, Ref<System::Type> groupType);
    static void EndLayoutGroup();
    // ArgumentException unless the type is LayoutGroup or derives from it.
    static Ref<LayoutGroup> CreateGroupOfType(Ref<System::Type> type);

    static Rect RequestContentRect(Ref<GUIContent> content, Ref<GUIStyle> style, Options options);
    static Rect RequestRect(float minWidth, float maxWidth, float minHeight, float maxHeight, Ref<GUIStyle> style,
                            Options options);
    // The style of spaces, which the passes lay out without margins or
    // spacing; made on first use, never stretching.
    static Ref<GUIStyle> get_spaceStyle();

    // The whole screen (mode 2), or the owner's or window's own size (mode 1).
    static void LayoutScreen();
    static void LayoutContainer();
    static void LayoutFreeGroups(Ref<LayoutGroup> group);
    static void LayoutSingleGroup(Ref<LayoutGroup> group);

    static Rect Internal_GetWindowRect(int32_t windowId);
    static void Internal_MoveWindow(int32_t windowId, Rect rect);

    static void DescribeClass(ambrel::ClassBuilder<GUILayoutUtility>& c);

private:
    static Ref<LayoutCache> Current();
};

void DescribeGUILayoutClasses(ambrel::ImageBuilder& image);
} // namespace VeltoEngine
