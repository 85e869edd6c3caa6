#pragma once
// The immediate-mode GUI as the game's start-up screens reach it: windows and
// controls placed by the automatic-layout front (GUIAutoLayout: labels,
// buttons, toggles, one-line text fields, rows, columns, gaps and laid-out
// windows, with fixed-size and
// stretch options) over the layout engine installed as its back end, and the
// screen-space GUITexture. Main thread only, from a component's GUI message.
#include <cstdint>

#include "Platform/ambrel/ClassBuilder.h"
#include "Platform/ambrel/Script.h"
#include "Platform/corlib/Exceptions.h"
#include "Platform/corlib/List.h"
#include "Scripts/VeltoEngine/Behaviour.h"
#include "Scripts/VeltoEngine/Camera.h"
#include "Scripts/VeltoEngine/Color.h"
#include "Scripts/VeltoEngine/GUIContent.h"
#include "Scripts/VeltoEngine/GUISkin.h"
#include "Scripts/VeltoEngine/GUIStyle.h"
#include "Scripts/VeltoEngine/GUITextFieldEditor.h"
#include "Scripts/VeltoEngine/Rect.h"
#include "Scripts/VeltoEngine/ScriptDelegate.h"
#include "Scripts/VeltoEngine/ScriptableObject.h"
#include "Scripts/VeltoEngine/Vector2.h"

namespace VeltoEngine
{
// A scroll view's state across frames, per control ID.
class ScrollViewRecord : public System::Object
{
public:
    Rect position{};
    Rect visibleArea{};
    Rect contentArea{};
    Vector2 scrollOffset{0.0f, 0.0f};
    // The wheel moved scrollOffset: the next open takes it.
    bool applyPending = false;

    static void DescribeClass(ambrel::ClassBuilder<ScrollViewRecord>& c);
};

class GUI : public System::Object
{
public:
    // Lays out a window's contents; called with the window's id.
    class WindowFunction : public ScriptAction<WindowFunction, int32_t>
    {
    };

    struct StaticFields
    {
        // Control-ID hints, one per control kind (string hashes of their
        // names), so that controls of different kinds never trade IDs.
        int32_t boxHint;
        int32_t toggleHint;
        int32_t sliderHint;
        int32_t repeatButtonHint;
        int32_t groupHint;
        int32_t scrollViewHint;
        // The open scroll views of the pass, the last opened last.
        Ref<System::Collections::Generic::List<ScrollViewRecord>> scrollViewStates;
        // One step button press or repeat of a scrollbar.
        float scrollStepSize;
        // The scrollbar whose step button fired last (0: none): its next
        // report is a repeat.
        int32_t scrollerControlID;
        // The trough side a slider is paging (-1, 0 none, 1) and the time of
        // its next step (100 ns ticks of the scroll clock).
        int32_t troughSide;
        int64_t nextScrollStepTime;
        Ref<GUISkin> currentSkin;
        // The text field that opened the on-screen keyboard last; -1 none.
        int32_t touchTextFieldID;
    };
    static inline StaticFields s_Statics;
    static void StaticConstructor();

    static Ref<GUISkin> GetSkin();
    // A null skin, or one whose engine object is gone, selects the default.
    static void SetSkin(Ref<GUISkin> skin);
    static void ApplySkin(Ref<GUISkin> skin);
    static void set_changed(bool changed);

    // The basic controls; each raises ArgumentException outside a GUI pass.
    static void ShowLabel(Rect position, Ref<GUIContent> content, Ref<GUIStyle> style);
    // Draws on repaint; every event takes one control ID, so IDs stay stable
    // between the layout event and the others.
    static void ShowBox(Rect position, Ref<GUIContent> content, Ref<GUIStyle> style);
    // True in the event in which it was clicked.
    static bool ShowButton(Rect position, Ref<GUIContent> content, Ref<GUIStyle> style);
    // A slider or scrollbar thumb from start to end (end below start: a
    // reversed one); size is the thumb's span in value units (0: a plain
    // slider). Control ID 0 takes one. The value after this event.
    static float ShowSlider(Rect position, float value, float size, float start, float end, Ref<GUIStyle> slider,
                            Ref<GUIStyle> thumb, bool horizontal, int32_t id);
    // True on every repaint while held over it, and on the release over it.
    static bool DoAutoRepeatButton(Rect position, Ref<GUIContent> content, Ref<GUIStyle> style, int32_t focusType);
    // Scrollbars with step buttons at both ends, their thumb and button
    // styles found in the current skin by the bar style's name and the
    // suffixes "thumb" and "leftbutton"/"rightbutton" or "upbutton"/"downbutton".
    static float ShowHorizontalScrollbar(Rect position, float value, float size, float leftValue, float rightValue,
                                         Ref<GUIStyle> style);
    static float ShowVerticalScrollbar(Rect position, float value, float size, float topValue, float bottomValue,
                                       Ref<GUIStyle> style);
    // The scrollbar's body: the slider between the two step buttons, each
    // step moving by scrollStepSize, clamped to the range less the size.
    static float RunScroller(Rect position, float value, float size, float leftValue, float rightValue,
                             Ref<GUIStyle> slider, Ref<GUIStyle> thumb, Ref<GUIStyle> leftButton,
                             Ref<GUIStyle> rightButton, bool horizontal);
    // A clipped area with its own origin; a box over it unless the content
    // is the empty content and the style the none style.
    static void OpenGroup(Rect position, Ref<GUIContent> content, Ref<GUIStyle> style);
    static void CloseGroup();
    // A clipped view of the content area at the scroll offset, with bars as
    // needed (or always); the offset after this event's bars.
    static Vector2 OpenScrollView(Rect position, Vector2 scrollOffset, Rect contentArea, bool alwaysShowHorizontal,
                                  bool alwaysShowVertical, Ref<GUIStyle> horizontalBar, Ref<GUIStyle> verticalBar,
                                  Ref<GUIStyle> background);
    // With wheel handling, a wheel event over the view scrolls it by 20 per
    // notch, taken at the view's next open. InvalidOperationException when
    // no view is open.
    static void CloseScrollView(bool handleScrollWheel);
    // A step button: true on the first report of a press, then from 250 ms
    // on at most every 30 ms.
    static bool ScrollerStepButton(int32_t scrollerID, Rect position, Ref<GUIStyle> style);
    static int32_t GetTroughSide() { return Statics<GUI>().troughSide; }
    static void SetTroughSide(int32_t side) { Statics<GUI>().troughSide = side; }
    static int64_t GetNextScrollStepTime() { return Statics<GUI>().nextScrollStepTime; }
    static void SetNextScrollStepTime(int64_t ticks) { Statics<GUI>().nextScrollStepTime = ticks; }
    static bool get_usePageScrollbars();
    // Asks an editor window to repaint; the player has none, and its native
    // does nothing.
    static void InternalRepaintEditorWindow();
    // The current skin's button with the text.
    static bool ShowTextButton(Rect position, Ref<System::String> text);
    // The value after this event: inverted by a click.
    static bool ShowToggle(Rect position, bool value, Ref<GUIContent> content, Ref<GUIStyle> style);

    // The text field and text area: the content's text is the field's text
    // on entry and the edited text after this event. A negative maximum
    // length sets no limit. The control ID must have been taken with keyboard
    // focus. With a secure text the field shows the mask character in its
    // place (on-screen keyboard path only).
    static void EditText(Rect position, int32_t id, Ref<GUIContent> content, bool multiline, int32_t maxLength,
                         Ref<GUIStyle> style);
    static void EditText(Rect position, int32_t id, Ref<GUIContent> content, bool multiline, int32_t maxLength,
                         Ref<GUIStyle> style, Ref<System::String> secureText);
    static void EditText(Rect position, int32_t id, Ref<GUIContent> content, bool multiline, int32_t maxLength,
                         Ref<GUIStyle> style, Ref<System::String> secureText, char16_t maskChar);
    // The engine's hardware-key setting (a desktop setting, off by default):
    // while it is on, text fields take the hardware keys even where the
    // platform has an on-screen keyboard.
    static bool GetHardwareKeyInput();
    static void SetHardwareKeyInput(bool on);
    // On a repaint or mouse-down event the mask character once per UTF-16
    // unit of the text; on any other event the text.
    static Ref<System::String> MaskForRepaint(Ref<System::String> text, char16_t maskChar);

    // Declares the window for this event; its function runs later in the
    // window's own pass. The window's rectangle after this event (moved when
    // it was dragged).
    static Rect ShowWindow(int32_t id, Rect clientRect, Ref<WindowFunction> function, Ref<GUIContent> title,
                           Ref<GUIStyle> style);
    static Rect RunWindow(int32_t id, Rect clientRect, Ref<WindowFunction> function, Ref<GUIContent> title,
                          Ref<GUIStyle> style, Ref<GUISkin> skin, bool forceRect);
    // The native window declaration behind RunWindow, for the given owner.
    static Rect Internal_DoWindow(int32_t id, int32_t ownerInstanceID, Rect clientRect, Ref<WindowFunction> function,
                                  Ref<GUIContent> title, Ref<GUIStyle> style, Ref<GUISkin> skin, bool forceRect);
    // The native window code's call into a window's pass: the window's layout
    // cache and skin around its function, and its layout after a layout event.
    static void CallWindowDelegate(Ref<WindowFunction> function, int32_t id, int32_t instanceID, Ref<GUISkin> skin,
                                   int32_t forceRect, float width, float height, Ref<GUIStyle> style);
    // Inside a window's function: the part of the window (window coordinates)
    // that drags it. Handed to the automatic layout's back end (GUIAutoLayout).
    static void DragWindow(Rect position);
    // The native drag handle; outside a window function it is refused with a
    // logged error.
    static void Internal_DragWindow(Rect position);

    static void DescribeClass(ambrel::ClassBuilder<GUI>& c);

private:
    static void HandleTouchTextEvent(Rect position, int32_t id, Ref<GUIContent> content, bool multiline,
                                     int32_t maxLength, Ref<GUIStyle> style, Ref<System::String> secureText,
                                     char16_t maskChar, Ref<TextFieldEditor> editor);
    static void HandleKeyboardTextEvent(Rect position, int32_t id, Ref<GUIContent> content, bool multiline,
                                        int32_t maxLength, Ref<GUIStyle> style, Ref<TextFieldEditor> editor);
};

// A fixed size or a stretch switch appended to a control call: the kind and
// its boxed value (a float size, or an int 1 or 0).
class LayoutOption : public System::Object
{
public:
    // The kinds, stored in `type` as a plain int; 8 to 12 carry nothing for
    // the layout.
    enum LayoutOptionKind : int32_t
    {
        kFixedWidth = 0,
        kFixedHeight = 1,
        kMinWidth = 2,
        kMaxWidth = 3,
        kMinHeight = 4,
        kMaxHeight = 5,
        kStretchWidth = 6,
        kStretchHeight = 7,
        kSpacing = 13,
    };

    int32_t type = 0;
    Ref<System::Object> value;

    static void DescribeClass(ambrel::ClassBuilder<LayoutOption>& c);
};

// The layout engine the automatic-layout front hands its calls to: the
// layout engine itself (GUIAutoLayoutEngine) unless another is installed.
// The base raises NotSupportedException from every call; tests install
// recording ones.
class GUIAutoLayoutBackend : public System::Object
{
public:
    using Options = Ref<Array<LayoutOption>>;

    virtual void ShowLabel(Ref<System::String> text, Options options);
    virtual bool ShowButton(Ref<System::String> text, Options options);
    virtual bool ShowToggle(bool value, Ref<System::String> text, Options options);
    virtual Ref<System::String> EditText(Ref<System::String> text, bool multiline, Options options);
    virtual void AddSpace(float pixels);
    virtual void AddFlexibleSpace();
    virtual void OpenRow(Options options);
    virtual void CloseRow();
    virtual void OpenColumn(Options options);
    virtual void CloseColumn();
    virtual Rect ShowWindow(int32_t id, Rect screenRect, Ref<GUI::WindowFunction> function, Ref<System::String> title,
                            Options options);
    virtual void DragWindow(Rect position);

    static void DescribeClass(ambrel::ClassBuilder<GUIAutoLayoutBackend>& c);
};

class GUIAutoLayout : public System::Object
{
public:
    using Options = Ref<Array<LayoutOption>>;

    struct StaticFields
    {
        Ref<GUIAutoLayoutBackend> backend;
        // The layout engine, made on first use while no back end is installed.
        Ref<GUIAutoLayoutBackend> engine;
    };
    static inline StaticFields s_Statics;
    // Null puts the layout engine (GUIAutoLayoutEngine) back.
    static void SetBackend(Ref<GUIAutoLayoutBackend> backend);

    static Ref<LayoutOption> FixedWidth(float width);
    static Ref<LayoutOption> FixedHeight(float height);
    static Ref<LayoutOption> StretchWidth(bool stretch);
    static Ref<LayoutOption> StretchHeight(bool stretch);

    static void ShowLabel(Ref<System::String> text, Options options);
    // True in the event in which it was clicked.
    static bool ShowButton(Ref<System::String> text, Options options);
    // The value after this event: flipped in the event in which it was clicked.
    static bool ShowToggle(bool value, Ref<System::String> text, Options options);
    // A single-line text field; the text after this event's editing.
    static Ref<System::String> TextField(Ref<System::String> text, Options options);
    // A multi-line text field without a length limit.
    static Ref<System::String> ShowTextArea(Ref<System::String> text, Options options);
    static void AddSpace(float pixels);
    static void AddFlexibleSpace();
    static void OpenRow(Options options);
    static void CloseRow();
    static void OpenColumn(Options options);
    static void CloseColumn();
    // The window's rectangle after this event's input and layout.
    static Rect ShowWindow(int32_t id, Rect screenRect, Ref<GUI::WindowFunction> function, Ref<System::String> title,
                           Options options);

    // The content and styled forms run on the layout engine itself, whatever
    // back end is installed.
    static bool ShowContentButton(Ref<GUIContent> content, Options options);
    static bool ShowToggle(bool value, Ref<GUIContent> content, Options options);
    // Groups drawn as a box with the content and style (none of either draws
    // nothing).
    static void OpenRowStyled(Ref<GUIContent> content, Ref<GUIStyle> style, Options options);
    static void OpenColumnStyled(Ref<GUIContent> content, Ref<GUIStyle> style, Options options);
    // A fixed screen area with a layout of its own; pairs with CloseArea.
    static void OpenArea(Rect screenRect);
    static void OpenAreaStyled(Rect screenRect, Ref<GUIContent> content, Ref<GUIStyle> style);
    static void CloseArea();
    // A laid-out scroll view with the skin's bars and background, bars shown
    // only when the content needs them; the offset after this event.
    static Vector2 OpenScrollView(Vector2 scrollOffset, Options options);
    static Vector2 OpenScrollViewStyled(Vector2 scrollOffset, bool alwaysShowHorizontal, bool alwaysShowVertical,
                                        Ref<GUIStyle> horizontalBar, Ref<GUIStyle> verticalBar,
                                        Ref<GUIStyle> background, Options options);
    // CloseScrollView handles the mouse wheel.
    static void CloseScrollView();
    static void CloseScrollViewWheel(bool handleScrollWheel);
    static Rect RunWindow(int32_t id, Rect screenRect, Ref<GUI::WindowFunction> function, Ref<GUIContent> title,
                          Ref<GUIStyle> style, Options options);

    static void DescribeClass(ambrel::ClassBuilder<GUIAutoLayout>& c);

private:
    friend class GUI;
    static Ref<GUIAutoLayoutBackend> Backend();
};

// A legacy GUI element: what the GUI layer's hit test answers it as.
class GUITexture : public GUIElement
{
public:
    void set_pixelInset(Rect inset);
    Color get_color();
    void set_color(Color color);
    // Null shows nothing.
    void set_texture(Ref<Texture> texture);

    static void DescribeClass(ambrel::ClassBuilder<GUITexture>& c);
};

void DescribeGUIClasses(ambrel::ImageBuilder& image);
} // namespace VeltoEngine
