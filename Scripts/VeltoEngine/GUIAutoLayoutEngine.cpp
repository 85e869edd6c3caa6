#include "Scripts/VeltoEngine/GUIAutoLayoutEngine.h"

#include "Platform/ambrel/ManagedObject.h"
#include "Platform/corlib/Exceptions.h"
#include "Scripts/VeltoEngine/GUIEvent.h"
#include "Scripts/VeltoEngine/GUILayoutUtility.h"
#include "Scripts/VeltoEngine/GUISkin.h"
#include "Scripts/VeltoEngine/GUIUtility.h"
#include "Scripts/VeltoEngine/Input.h"

namespace VeltoEngine
{
namespace
{
constexpr int32_t kAutoLayoutFlexibleWeight = 10000;
constexpr int32_t kAutoLayoutLayoutEvent = 8;

Ref<GUISkin> AutoLayoutSkin()
{
    Ref<GUISkin> skin = GUI::GetSkin();
    if (skin.GetObject() == nullptr)
        ambrel::RaiseNullReference();
    return skin;
}

Ref<Array<LayoutOption>> AutoLayoutOne(Ref<LayoutOption> option)
{
    Ref<Array<LayoutOption>> options = Array<LayoutOption>::New(1);
    (*options)[0] = option;
    return options;
}

bool AutoLayoutTopIsVertical()
{
    Ref<LayoutGroup> top = Statics<GUILayoutUtility>().current->topLevel;
    if (top.GetObject() == nullptr)
        ambrel::RaiseNullReference();
    return top->isVertical;
}
} // namespace

void GUIAutoLayoutEngine::ShowLabel(Ref<System::String> text, Options options)
{
    Ref<GUIStyle> style = AutoLayoutSkin()->get_label();
    Ref<GUIContent> content = GUIContent::ShareText(text);
    const Rect position = GUILayoutUtility::RequestContentRect(content, style, options);
    GUI::ShowLabel(position, content, style);
}

bool GUIAutoLayoutEngine::ShowButton(Ref<System::String> text, Options options)
{
    return ShowContentButton(GUIContent::ShareText(text), options);
}

bool GUIAutoLayoutEngine::ShowContentButton(Ref<GUIContent> content, Options options)
{
    Ref<GUIStyle> style = AutoLayoutSkin()->get_button();
    const Rect position = GUILayoutUtility::RequestContentRect(content, style, options);
    return GUI::ShowButton(position, content, style);
}

bool GUIAutoLayoutEngine::ShowToggle(bool value, Ref<System::String> text, Options options)
{
    return ShowContentToggle(value, GUIContent::ShareText(text), options);
}

bool GUIAutoLayoutEngine::ShowContentToggle(bool value, Ref<GUIContent> content, Options options)
{
    Ref<GUIStyle> style = AutoLayoutSkin()->get_toggle();
    const Rect position = GUILayoutUtility::RequestContentRect(content, style, options);
    return GUI::ShowToggle(position, value, content, style);
}

Ref<System::String> GUIAutoLayoutEngine::EditText(Ref<System::String> text, bool multiline, Options options)
{
    constexpr int32_t kKeyboardFocus = 1;
    Ref<GUIStyle> style = AutoLayoutSkin()->get_textArea();
    const int32_t id = GUIUtility::GetControlID(0, kKeyboardFocus);
    Ref<GUIContent> content = GUIContent::ShareText(text);
    const bool focused = GUIUtility::get_keyboardControl() == id;
    if (focused)
    {
        Ref<System::String> composition = Input::get_compositionString();
        if (composition.GetObject() != nullptr && composition->Length() > 0)
        {
            std::u16string measured = text.GetObject() != nullptr
                                          ? std::u16string(text->Chars(), static_cast<size_t>(text->Length()))
                                          : std::u16string();
            measured.append(composition->Chars(), static_cast<size_t>(composition->Length()));
            content = GUIContent::ShareText(
                Ref<System::String>(System::String::NewUtf16(measured.data(), static_cast<int32_t>(measured.size()))));
        }
    }
    const Rect position = GUILayoutUtility::RequestContentRect(content, style, options);
    if (focused)
        content = GUIContent::ShareText(text);
    GUI::EditText(position, id, content, multiline, -1, style);
    return content->m_Text;
}

void GUIAutoLayoutEngine::AddSpace(float pixels)
{
    GUIUtility::RequireGUIPass();
    Ref<GUIStyle> space = GUILayoutUtility::get_spaceStyle();
    if (AutoLayoutTopIsVertical())
        GUILayoutUtility::RequestRect(0.0f, 0.0f, pixels, pixels, space,
                                      AutoLayoutOne(GUIAutoLayout::FixedHeight(pixels)));
    else
        GUILayoutUtility::RequestRect(pixels, pixels, 0.0f, 0.0f, space,
                                      AutoLayoutOne(GUIAutoLayout::FixedWidth(pixels)));
}

void GUIAutoLayoutEngine::AddFlexibleSpace()
{
    GUIUtility::RequireGUIPass();
    Ref<LayoutOption> option =
        AutoLayoutTopIsVertical() ? GUIAutoLayout::StretchHeight(true) : GUIAutoLayout::StretchWidth(true);
    const int32_t weight = kAutoLayoutFlexibleWeight;
    option->value = Ref<System::Object>::FromObject(ambrel::BoxValue(ambrel::ClassOf<int32_t>(), &weight));
    GUILayoutUtility::RequestRect(0.0f, 0.0f, 0.0f, 0.0f, GUILayoutUtility::get_spaceStyle(), AutoLayoutOne(option));
}

void GUIAutoLayoutEngine::OpenGroup(Ref<GUIContent> content, Ref<GUIStyle> style, Options options, bool vertical)
{
    Ref<LayoutGroup> group = GUILayoutUtility::BeginLayoutGroup(style, options, TypeOf<LayoutGroup>());
    group->isVertical = vertical;
    if (style.Get() != GUIStyle::get_none().Get() || content.Get() != Statics<GUIContent>().emptyContent.Get())
        GUI::ShowBox(group->rect, content, style);
}

void GUIAutoLayoutEngine::OpenRowStyled(Ref<GUIContent> content, Ref<GUIStyle> style, Options options)
{
    OpenGroup(content, style, options, false);
}

void GUIAutoLayoutEngine::OpenColumnStyled(Ref<GUIContent> content, Ref<GUIStyle> style, Options options)
{
    OpenGroup(content, style, options, true);
}

void GUIAutoLayoutEngine::OpenAreaStyled(Rect screenRect, Ref<GUIContent> content, Ref<GUIStyle> style)
{
    GUIUtility::RequireGUIPass();
    Ref<LayoutGroup> group = GUILayoutUtility::BeginLayoutArea(style, TypeOf<LayoutGroup>());
    Ref<Event> current = Event::get_current();
    if (current.GetObject() != nullptr && current->get_type() == kAutoLayoutLayoutEvent)
    {
        group->resetOrigin = true;
        group->minWidth = group->maxWidth = screenRect.m_Width;
        group->minHeight = group->maxHeight = screenRect.m_Height;
        // The left and top edges move; the right and bottom stay.
        const float right = group->rect.m_XMin + group->rect.m_Width;
        const float bottom = group->rect.m_YMin + group->rect.m_Height;
        group->rect = Rect(screenRect.m_XMin, screenRect.m_YMin, right - screenRect.m_XMin, bottom - screenRect.m_YMin);
    }
    GUI::OpenGroup(group->rect, content, style);
}

void GUIAutoLayoutEngine::CloseArea()
{
    constexpr int32_t kUsedEvent = 12;
    GUIUtility::RequireGUIPass();
    Ref<Event> current = Event::get_current();
    if (current.GetObject() != nullptr && current->get_type() == kUsedEvent)
        return;
    Ref<LayoutCache> cache = Statics<GUILayoutUtility>().current;
    const int32_t open = cache->openGroups->Count();
    if (open == 0)
        Raise<System::InvalidOperationException>("Stack empty.");
    cache->openGroups->RemoveAt(open - 1);
    if (open - 1 == 0)
        Raise<System::InvalidOperationException>("Stack empty.");
    cache->topLevel = cache->openGroups->get_Item(open - 2);
    GUI::CloseGroup();
}

Vector2 GUIAutoLayoutEngine::OpenScrollViewStyled(Vector2 scrollOffset, bool alwaysShowHorizontal,
                                                  bool alwaysShowVertical, Ref<GUIStyle> horizontalBar,
                                                  Ref<GUIStyle> verticalBar, Ref<GUIStyle> background, Options options)
{
    GUIUtility::RequireGUIPass();
    Ref<LayoutGroup> made = GUILayoutUtility::BeginLayoutGroup(background, nullptr, TypeOf<ScrollLayoutGroup>());
    if (made.GetObject() == nullptr || made->GetClass() != ambrel::ClassOf<ScrollLayoutGroup>())
        Raise<System::InvalidCastException>("The layout group is not a scroll group.");
    Ref<ScrollLayoutGroup> group = Cast<ScrollLayoutGroup>(made);
    Ref<Event> current = Event::get_current();
    if (current.GetObject() != nullptr && current->get_type() == kAutoLayoutLayoutEvent)
    {
        group->resetOrigin = true;
        group->isVertical = true;
        group->stretchWidth = 1;
        group->stretchHeight = 1;
        group->verticalBarStyle = verticalBar;
        group->horizontalBarStyle = horizontalBar;
        group->showVerticalBar = alwaysShowVertical;
        group->showHorizontalBar = alwaysShowHorizontal;
        group->ApplyOptions(options);
    }
    return GUI::OpenScrollView(group->rect, scrollOffset,
                               Rect(0.0f, 0.0f, group->viewContentWidth, group->viewContentHeight),
                               alwaysShowHorizontal, alwaysShowVertical, horizontalBar, verticalBar, background);
}

void GUIAutoLayoutEngine::CloseScrollViewWheel(bool handleScrollWheel)
{
    GUILayoutUtility::EndLayoutGroup();
    GUI::CloseScrollView(handleScrollWheel);
}

void GUIAutoLayoutEngine::OpenRow(Options options)
{
    OpenRowStyled(Statics<GUIContent>().emptyContent, GUIStyle::get_none(), options);
}

void GUIAutoLayoutEngine::CloseRow()
{
    GUILayoutUtility::EndLayoutGroup();
}

void GUIAutoLayoutEngine::OpenColumn(Options options)
{
    OpenColumnStyled(Statics<GUIContent>().emptyContent, GUIStyle::get_none(), options);
}

void GUIAutoLayoutEngine::CloseColumn()
{
    GUILayoutUtility::EndLayoutGroup();
}

Rect GUIAutoLayoutEngine::ShowWindow(int32_t id, Rect screenRect, Ref<GUI::WindowFunction> function,
                                     Ref<System::String> title, Options options)
{
    GUIUtility::RequireGUIPass();
    return RunWindow(id, screenRect, function, GUIContent::ShareText(title), AutoLayoutSkin()->get_window(), options);
}

Rect GUIAutoLayoutEngine::RunWindow(int32_t id, Rect screenRect, Ref<GUI::WindowFunction> function,
                                    Ref<GUIContent> title, Ref<GUIStyle> style, Options options)
{
    GUIUtility::RequireGUIPass();
    Ref<LayoutWindowCall> call = New<LayoutWindowCall>();
    call->function = function;
    call->screenRect = screenRect;
    call->options = options;
    call->style = style;
    Ref<GUI::WindowFunction> run = GUI::WindowFunction::Create<&LayoutWindowCall::Run>(call);
    return GUI::ShowWindow(id, screenRect, run, title, style);
}

void GUIAutoLayoutEngine::DragWindow(Rect position)
{
    GUI::Internal_DragWindow(position);
}

void LayoutWindowCall::Run(int32_t windowId)
{
    Ref<LayoutGroup> top = Statics<GUILayoutUtility>().current->topLevel;
    Ref<Event> current = Event::get_current();
    if (current.GetObject() != nullptr && current->get_type() == kAutoLayoutLayoutEvent)
    {
        top->resetOrigin = true;
        top->rect = screenRect;
        if (options.GetObject() != nullptr)
            top->ApplyOptions(options);
        top->isWindowRoot = true;
        top->windowId = windowId;
        top->set_style(style);
    }
    else
    {
        top->ResetCursor();
    }
    if (function.GetObject() == nullptr)
        ambrel::RaiseNullReference();
    function->Invoke(windowId);
}

void LayoutWindowCall::DescribeClass(ambrel::ClassBuilder<LayoutWindowCall>& c)
{
    c.Flags(ambrel::kTypeAttrSealed)
        .VELTO_FIELD(LayoutWindowCall, function)
        .VELTO_FIELD(LayoutWindowCall, screenRect)
        .VELTO_FIELD(LayoutWindowCall, options)
        .VELTO_FIELD(LayoutWindowCall, style);
}

void GUIAutoLayoutEngine::DescribeClass(ambrel::ClassBuilder<GUIAutoLayoutEngine>& c)
{
    c.Parent<GUIAutoLayoutBackend>().Flags(ambrel::kTypeAttrSealed);
}

void DescribeGUIAutoLayoutEngineClasses(ambrel::ImageBuilder& image)
{
    DescribeGUILayoutClasses(image);
    image.Add<LayoutWindowCall>("VeltoEngine", "LayoutWindowCall");
    image.Add<GUIAutoLayoutEngine>("VeltoEngine", "GUIAutoLayoutEngine");
}
} // namespace VeltoEngine
