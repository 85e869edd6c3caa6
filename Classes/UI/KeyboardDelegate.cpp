/*
 * Keeps the one on-screen keyboard's text, selection, edit views and state flags behind the plain
 * Keyboard functions. KeyboardSetParams begins a session and KeyboardShow attaches the edit view,
 * still hidden; it is revealed once a keyboard frame arrives and PositionInput has placed it.
 * Hiding marks the session done, and cancelling also makes GetText answer with the initial text.
 * Host typing enters through KeyboardTextResponder, which edits the selection only while a session
 * is active and not done. Text is held as UTF-16, so selections count 16-bit units, and is
 * converted from and to UTF-8 at the edges.
 */
#include "Classes/UI/KeyboardDelegate.h"

#include "Classes/UI/VeltoView.h"
#include "Classes/Velto/DeviceSettings.h"
#include "Classes/VeltoAppController/ShellAssert.h"
#include "Classes/VeltoAppController/VeltoAppController.h"
#include "Platform/kit/View.h"

namespace
{
// Filled by Initialize or Instance. Existing leaves it alone, so state queries do not create a
// keyboard.
std::unique_ptr<KeyboardDelegate> g_Keyboard;
bool g_KeyboardHideInput = false;
// Marks a setting UpdateInputHidden has yet to apply, so a change made while no keyboard is active
// waits for the next time the input is positioned.
bool g_KeyboardHideInputChanged = false;
// Owns the characters KeyboardGetText returns; the next call replaces them, so callers must copy
// what they want to keep.
std::string g_KeyboardTextAnswer;

std::u16string KeyboardUtf16(const char* utf8)
{
    std::u16string out;
    if (utf8 == nullptr)
        return out;
    const auto* p = reinterpret_cast<const unsigned char*>(utf8);
    while (*p != 0)
    {
        uint32_t c = *p++;
        // The lead byte tells how many continuation bytes follow, and the mask below strips its
        // marker bits. For E2 82 AC, extra is 2 and c goes from 0x2 to 0x82 to 0x20AC.
        int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
        c &= extra == 3 ? 0x07 : extra == 2 ? 0x0F : extra == 1 ? 0x1F : 0x7F;
        // Stops at the first byte that is not a continuation byte. The terminating zero is one
        // such byte, so a cut-off sequence does not read past the end.
        for (; extra > 0 && (*p & 0xC0) == 0x80; --extra)
            c = (c << 6) | (*p++ & 0x3F);
        if (extra > 0)
            c = 0xFFFD; // a truncated sequence
        if (c >= 0x10000)
        {
            // Code points above the basic plane take two units: 0x1F600 leaves 0xF600, which
            // splits into D83D and DE00.
            c -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
        }
        else
            out.push_back(static_cast<char16_t>(c));
    }
    return out;
}

std::string KeyboardUtf8(const std::u16string& text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i)
    {
        uint32_t c = text[i];
        // Joins a surrogate pair, and the ++i in the sum skips its second unit: D83D DE00 gives
        // 0x10000 + 0xF400 + 0x200 = 0x1F600.
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000)
            c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
        if (c < 0x80)
            out.push_back(static_cast<char>(c));
        else if (c < 0x800)
        {
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
        else if (c < 0x10000)
        {
            // Three bytes carry 4, 6 and 6 bits: 0x20AC becomes E2 82 AC.
            out.push_back(static_cast<char>(0xE0 | (c >> 12)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
        else
        {
            out.push_back(static_cast<char>(0xF0 | (c >> 18)));
            out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

// Symbols the system keyboard offers as emoji although they lie in the basic
// plane (the first unit of a sequence).
bool KeyboardIsPictographicUnit(char16_t u)
{
    static const char16_t kSingles[] = {0x00A9, 0x00AE, 0x203C, 0x2049, 0x2122, 0x2139, 0x2328, 0x23CF, 0x25B6, 0x25C0,
                                        0x260E, 0x2611, 0x2618, 0x261D, 0x2620, 0x2626, 0x262A, 0x2660, 0x2663, 0x2668,
                                        0x267B, 0x267F, 0x2699, 0x26C8, 0x26D1, 0x26FD, 0x2702, 0x2705, 0x270F, 0x2712,
                                        0x2714, 0x2716, 0x271D, 0x2721, 0x2728, 0x2744, 0x2747, 0x274C, 0x274E, 0x2757,
                                        0x27A1, 0x27B0, 0x27BF, 0x2B50, 0x2B55, 0x3030, 0x303D, 0x3297, 0x3299};
    // Both ends of a range count as inside. The tables are scanned from the start, so new entries
    // may go anywhere.
    static const char16_t kRanges[][2] = {
        {0x2194, 0x2199}, {0x21A9, 0x21AA}, {0x231A, 0x231B}, {0x23E9, 0x23F3}, {0x23F8, 0x23FA}, {0x25AA, 0x25AB},
        {0x25FB, 0x25FE}, {0x2600, 0x2604}, {0x2614, 0x2615}, {0x2622, 0x2623}, {0x262E, 0x262F}, {0x2638, 0x263A},
        {0x2648, 0x2653}, {0x2665, 0x2666}, {0x2692, 0x2694}, {0x2696, 0x2697}, {0x269B, 0x269C}, {0x26A0, 0x26A1},
        {0x26AA, 0x26AB}, {0x26B0, 0x26B1}, {0x26BD, 0x26BE}, {0x26C4, 0x26C5}, {0x26CE, 0x26CF}, {0x26D3, 0x26D4},
        {0x26E9, 0x26EA}, {0x26F0, 0x26F5}, {0x26F7, 0x26FA}, {0x2708, 0x270D}, {0x2733, 0x2734}, {0x2753, 0x2755},
        {0x2763, 0x2764}, {0x2795, 0x2797}, {0x2934, 0x2935}, {0x2B05, 0x2B07}, {0x2B1B, 0x2B1C}};
    for (char16_t single : kSingles)
        if (u == single)
            return true;
    for (const auto& range : kRanges)
        if (u >= range[0] && u <= range[1])
            return true;
    return false;
}

// These units extend the character before them. KeyboardSequenceLength gives 0x200D, the zero
// width joiner, extra treatment because it also binds the code point that follows.
bool KeyboardIsJoiningUnit(char16_t u)
{
    return (u >= 0x0300 && u <= 0x036F) || u == 0x200D || u == 0x20E3 || (u >= 0xFE00 && u <= 0xFE0F);
}

// Length in units of the composed character sequence at i: a code point
// (a surrogate pair counts as one) with the combining marks, variation
// selectors, keycap marks and joined code points that follow it.
size_t KeyboardSequenceLength(const std::u16string& text, size_t i)
{
    // A surrogate without its partner counts as one unit, so a sequence is at least one unit long
    // and loops that step by it always advance.
    auto codePointLength = [&text](size_t at)
    {
        return text[at] >= 0xD800 && text[at] < 0xDC00 && at + 1 < text.size() && text[at + 1] >= 0xDC00 &&
                       text[at + 1] < 0xE000
                   ? 2u
                   : 1u;
    };
    size_t end = i + codePointLength(i);
    while (end < text.size())
    {
        if (KeyboardIsJoiningUnit(text[end]))
        {
            const bool joiner = text[end] == 0x200D;
            ++end;
            // A joiner takes the next code point with it, unless it ends the text. D83D DC68 200D
            // D83D DC69 is therefore one sequence of 5 units.
            if (joiner && end < text.size())
                end += codePointLength(end);
            continue;
        }
        // Skin-tone modifiers and a flag's second regional indicator.
        if (text[end] == 0xD83C && end + 1 < text.size() &&
            ((text[end + 1] >= 0xDFFB && text[end + 1] <= 0xDFFF) ||
             (text[i] == 0xD83C && text[end + 1] >= 0xDDE6 && text[end + 1] <= 0xDDFF)))
        {
            // Both cases are surrogate pairs, hence two units. The flag D83C DDFA D83C DDF8 comes
            // out as one sequence of 4.
            end += 2;
            continue;
        }
        break;
    }
    return end - i;
}

bool KeyboardSequenceIsEmoji(const std::u16string& text, size_t i, size_t length)
{
    const char16_t first = text[i];
    // The length test comes before text[i + 1] is read, since a sequence of one unit may be the
    // last in the text.
    if (first >= 0xD800 && first < 0xDC00 && length >= 2)
    {
        const uint32_t c = 0x10000 + ((first - 0xD800u) << 10) + (text[i + 1] - 0xDC00u);
        if (c >= 0x1D000 && c <= 0x1F9FF)
            return true;
    }
    // A digit directly followed by the keycap mark counts, although the digit alone would not.
    if (length >= 2 && text[i + 1] == 0x20E3)
        return true;
    return KeyboardIsPictographicUnit(first);
}

bool KeyboardHasEmoji(const std::u16string& text)
{
    for (size_t i = 0; i < text.size();)
    {
        // Steps by whole sequences, so joined or modifying units are not judged on their own.
        const size_t length = KeyboardSequenceLength(text, i);
        if (KeyboardSequenceIsEmoji(text, i, length))
            return true;
        i += length;
    }
    return false;
}
} // namespace

bool KeyboardTextHasEmoji(const std::string& utf8)
{
    return KeyboardHasEmoji(KeyboardUtf16(utf8.c_str()));
}

void KeyboardDelegate::Initialize()
{
    // A keyboard Instance made on demand counts as existing too. It is reported and kept with its
    // state.
    if (g_Keyboard)
    {
        ShellAssertionFailure("[KeyboardDelegate Initialize] called after creating keyboard");
        return;
    }
    g_Keyboard = std::make_unique<KeyboardDelegate>();
}

KeyboardDelegate* KeyboardDelegate::Instance()
{
    if (!g_Keyboard)
        g_Keyboard = std::make_unique<KeyboardDelegate>();
    return g_Keyboard.get();
}

KeyboardDelegate* KeyboardDelegate::Existing()
{
    return g_Keyboard.get();
}

// While m_Rotating is set, SystemHideKeyboard does nothing, so a hide reported in the middle of a
// rotation does not drop the input view or its area.
void KeyboardDelegate::StartReorientation()
{
    if (g_Keyboard && g_Keyboard->m_Active)
        g_Keyboard->m_Rotating = true;
}

void KeyboardDelegate::FinishReorientation()
{
    // Cleared whether or not the keyboard is still active, since the session may have ended during
    // the rotation.
    if (g_Keyboard)
        g_Keyboard->m_Rotating = false;
}

void KeyboardDelegate::DestroyForTests()
{
    g_Keyboard.reset();
    // These settings live outside the delegate and would otherwise carry over into the next test.
    g_KeyboardHideInput = g_KeyboardHideInputChanged = false;
}

// g_Keyboard is assigned only after the constructor returns, so the check below passes for the
// first keyboard and fails for one built beside it.
KeyboardDelegate::KeyboardDelegate()
    : m_TextView(std::make_unique<kit::View>(kit::Rect{0, 480, 480, 30}))
    , m_ViewToolbar(std::make_unique<kit::View>(kit::Rect{0, 160, 320, 40}))
    , m_TextField(std::make_unique<kit::View>(kit::Rect{0, 0, 120, 30}))
    , m_FieldToolbar(std::make_unique<kit::View>(kit::Rect{0, 160, 320, 40}))
{
    // Initialize and Instance make the one keyboard; any other construction
    // while it lives is a second keyboard.
    if (g_Keyboard)
        ShellAssertionFailure("You can have only one instance of KeyboardDelegate");
    m_TextView->SetHidden(true);
    // The field sits inside its toolbar, so attaching or removing the toolbar moves both.
    m_FieldToolbar->AddSubview(m_TextField.get());
}

KeyboardDelegate::~KeyboardDelegate()
{
    // The views are owned here while their parents were given raw pointers, so they are detached
    // before they are destroyed.
    m_TextView->RemoveFromSuperview();
    m_FieldToolbar->RemoveFromSuperview();
    m_TextField->RemoveFromSuperview();
}

// The view attached to the game's view. InputView is the one that holds the text; in multiline
// mode both are the text view.
kit::View* KeyboardDelegate::EditView() const
{
    return m_Multiline ? m_TextView.get() : m_FieldToolbar.get();
}
kit::View* KeyboardDelegate::InputView() const
{
    return m_Multiline ? m_TextView.get() : m_TextField.get();
}

void KeyboardDelegate::SetKeyboardParams(const KeyboardParams& params)
{
    // Must run before m_Multiline changes: Hide picks its view through EditView and would
    // otherwise remove the wrong one.
    if (m_Active)
        Hide();
    m_InitialText = KeyboardUtf16(params.text);
    m_Multiline = params.multiline;
    m_KeyboardType = params.keyboardType;
    // URL and e-mail addresses are not sentences.
    m_Autocapitalization = params.keyboardType == 3 || params.keyboardType == 7 ? 0 : 2;
    if (m_Multiline)
        m_ViewText = m_InitialText;
    else
    {
        m_FieldText = m_InitialText;
        m_Placeholder = KeyboardUtf16(params.placeholder);
    }
    // The caret starts behind the initial text with nothing selected.
    m_SelectionStart = static_cast<int32_t>(CurrentText().size());
    m_SelectionLength = 0;
    // Needs m_KeyboardType to be set already, since the type decides whether the input may be
    // hidden.
    ShouldHideInput(g_KeyboardHideInput);
    // Hide above may just have set m_Done, so the flags are cleared only here, when the new
    // session is ready.
    m_Done = m_Canceled = false;
    m_Active = true;
}

void KeyboardDelegate::Show()
{
    kit::View* edit = EditView();
    // Stays hidden until PositionInput knows where the keyboard is; otherwise it would appear at a
    // stale place.
    edit->SetHidden(true);
    if (VeltoView* view = ShellVeltoView())
        view->AddSubview(edit);
    m_FirstResponder = true;
}

void KeyboardDelegate::Hide()
{
    m_FirstResponder = false;
    kit::View* edit = EditView();
    edit->RemoveFromSuperview();
    edit->SetHidden(true);
    // m_Active is left as it is and drops when SystemHideKeyboard next runs outside a rotation,
    // because m_FirstResponder is already false. Until then m_Done is what tells that the session
    // is over.
    m_Done = true;
}

void KeyboardDelegate::TextInputCancel()
{
    m_Canceled = true;
    Hide();
}

std::string KeyboardDelegate::GetText() const
{
    return KeyboardUtf8(m_Canceled ? m_InitialText : CurrentText());
}

void KeyboardDelegate::SetText(const char* utf8)
{
    CurrentText() = KeyboardUtf16(utf8);
    const int32_t size = static_cast<int32_t>(CurrentText().size());
    // Keeps the selection inside the new text. With start 8 and length 3, a text of 10 units
    // shortens the length to 2, and one of 5 units gives start 5 and length 0.
    if (m_SelectionStart > size)
        m_SelectionStart = size;
    if (m_SelectionStart + m_SelectionLength > size)
        m_SelectionLength = size - m_SelectionStart;
}

void KeyboardDelegate::QuerySelection(int32_t& start, int32_t& length) const
{
    start = m_SelectionStart;
    length = m_SelectionLength;
}

kit::Rect KeyboardDelegate::QueryArea() const
{
    const kit::View* edit = EditView();
    // A hidden edit view adds nothing, so the keyboard's own area is the answer.
    if (edit->IsHidden())
        return m_Area;
    const kit::Rect f = edit->Frame();
    if (m_Area.width <= 0 || m_Area.height <= 0)
        return f;
    // The smallest rectangle around both: a keyboard at y 400 with height 200 and a 40-point
    // toolbar above it at 360 give y 360 and height 240.
    const double left = std::min(m_Area.x, f.x), top = std::min(m_Area.y, f.y);
    const double right = std::max(m_Area.x + m_Area.width, f.x + f.width);
    const double bottom = std::max(m_Area.y + m_Area.height, f.y + f.height);
    return {left, top, right - left, bottom - top};
}

bool KeyboardDelegate::ReplaceText(int32_t start, int32_t length, const std::string& utf8)
{
    const std::u16string replacement = KeyboardUtf16(utf8.c_str());
    if (KeyboardHasEmoji(replacement))
        return false;
    std::u16string& text = CurrentText();
    const int32_t size = static_cast<int32_t>(text.size());
    // Comparing length with size - start avoids the overflow that start + length could have. The
    // earlier start > size test keeps the difference from going negative.
    if (start < 0 || length < 0 || start > size || length > size - start)
        return false;
    text.replace(static_cast<size_t>(start), static_cast<size_t>(length), replacement);
    // The caret goes behind the inserted text, counted in UTF-16 units, so the next typed text
    // continues there.
    m_SelectionStart = start + static_cast<int32_t>(replacement.size());
    m_SelectionLength = 0;
    return true;
}

void KeyboardDelegate::KeyboardDidShow(const kit::Rect& frame)
{
    PositionInput(frame);
    m_Active = true;
}

void KeyboardDelegate::KeyboardDidChangeFrame(const kit::Rect& frame)
{
    // Set first because SystemHideKeyboard may take it back; during a rotation it returns early
    // and the keyboard stays active.
    m_Active = true;
    const VeltoView* view = ShellVeltoView();
    const double viewHeight = view != nullptr ? view->Bounds().height : 0.0;
    // A frame that begins at or below the view's bottom edge is off screen and counts as a hide.
    // Without a view the height is 0, so any y from 0 up counts.
    if (frame.y >= viewHeight)
        SystemHideKeyboard();
    else
        PositionInput(frame);
}

void KeyboardDelegate::PositionInput(const kit::Rect& frame)
{
    if (m_Multiline)
    {
        // Dense screens fit the same text in fewer points.
        const double height = GetScreenDPI() > 300.0f ? 75.0 : 100.0;
        m_TextView->SetFrame({0, frame.y - height, frame.width, height});
    }
    else
    {
        m_FieldToolbar->SetFrame({0, frame.y - 40.0, frame.width, 40.0});
        const kit::Rect field = m_TextField->Frame();
        // The width left beside the field is fixed at 154 points: a keyboard 320 wide leaves a
        // field of 166.
        m_TextField->SetFrame({field.x, field.y, frame.width - 54.0 - 100.0, field.height});
    }
    m_Area = frame;
    // Comes after the frames are set, so the input is revealed in its final place.
    UpdateInputHidden();
}

void KeyboardDelegate::SystemHideKeyboard()
{
    if (m_Rotating)
        return;
    // A session Hide has not ended stays active although nothing is on screen, so text typed on
    // the host's keys still reaches it.
    m_Active = m_FirstResponder;
    EditView()->SetHidden(true);
    m_Area = {0, 0, 0, 0};
}

void KeyboardDelegate::UpdateInputHidden()
{
    // Applies a pending setting before m_InputHidden is used for the return key and the views
    // below.
    if (g_KeyboardHideInputChanged)
    {
        ShouldHideInput(g_KeyboardHideInput);
        g_KeyboardHideInputChanged = false;
    }
    m_ReturnKeyType = m_InputHidden ? 9 : 0;
    EditView()->SetHidden(m_InputHidden);
    InputView()->SetHidden(m_InputHidden);
}

void KeyboardDelegate::ShouldHideInput(bool hide)
{
    // Number and phone pads always show what is typed.
    m_InputHidden = hide && ((m_KeyboardType >= 0 && m_KeyboardType <= 3) || m_KeyboardType == 7);
}

void KeyboardSetParams(int32_t type, bool autocorrection, bool multiline, bool secure, bool alert, const char* text,
                       const char* placeholder)
{
    KeyboardParams params;
    // A type outside 0 to 7 falls back to 0.
    params.keyboardType = type >= 0 && type <= 7 ? type : 0;
    params.autocorrectionType = autocorrection ? 0 : 1;
    params.keyboardAppearance = alert ? 1 : 0;
    params.multiline = multiline;
    params.secure = secure;
    params.text = text;
    params.placeholder = placeholder;
    // The strings are converted during this call, so the caller's pointers need not outlive it.
    KeyboardDelegate::Instance()->SetKeyboardParams(params);
}

// Does nothing until KeyboardSetParams or another call has made a keyboard.
void KeyboardShow()
{
    if (KeyboardDelegate* keyboard = KeyboardDelegate::Existing())
        keyboard->Show();
}

void KeyboardHide()
{
    if (KeyboardDelegate* keyboard = KeyboardDelegate::Existing())
        keyboard->Hide();
}

void KeyboardSetText(const char* text)
{
    KeyboardDelegate::Instance()->SetText(text);
}

const char* KeyboardGetText()
{
    g_KeyboardTextAnswer = KeyboardDelegate::Instance()->GetText();
    return g_KeyboardTextAnswer.c_str();
}

bool KeyboardIsActive()
{
    return KeyboardDelegate::Existing() != nullptr && KeyboardDelegate::Existing()->Active();
}
bool KeyboardIsDone()
{
    return KeyboardDelegate::Existing() != nullptr && KeyboardDelegate::Existing()->Done();
}
bool KeyboardWasCanceled()
{
    return KeyboardDelegate::Existing() != nullptr && KeyboardDelegate::Existing()->Canceled();
}

void KeyboardSetInputHidden(bool hidden)
{
    g_KeyboardHideInput = hidden;
    g_KeyboardHideInputChanged = true;
    // An active keyboard changes at once; otherwise the stored setting is picked up by the next
    // SetKeyboardParams or PositionInput.
    if (KeyboardDelegate* keyboard = KeyboardDelegate::Existing(); keyboard != nullptr && keyboard->Active())
        keyboard->UpdateInputHidden();
}

bool KeyboardExists()
{
    return KeyboardDelegate::Existing() != nullptr;
}

void KeyboardGetSelection(int32_t* start, int32_t* length)
{
    // Without a keyboard the answer is an empty selection at 0, and either pointer may be null.
    int32_t s = 0, l = 0;
    if (KeyboardDelegate* keyboard = KeyboardDelegate::Existing())
        keyboard->QuerySelection(s, l);
    if (start != nullptr)
        *start = s;
    if (length != nullptr)
        *length = l;
}

namespace
{
// Checks Done as well as Active, because Hide leaves the keyboard active and late typing would
// otherwise alter a finished text.
KeyboardDelegate* OpenKeyboardForText()
{
    KeyboardDelegate* keyboard = KeyboardDelegate::Existing();
    return keyboard != nullptr && keyboard->Active() && !keyboard->Done() ? keyboard : nullptr;
}
} // namespace

bool KeyboardTextResponder::InsertText(const std::string& utf8)
{
    KeyboardDelegate* keyboard = OpenKeyboardForText();
    if (keyboard == nullptr)
        return false;
    int32_t start = 0, length = 0;
    keyboard->QuerySelection(start, length);
    keyboard->ReplaceText(start, length, utf8); // emoji are refused
    // True even when ReplaceText refused the text: the open keyboard has consumed it, so
    // HostKeyboard does not pass it on to the GUI.
    return true;
}

bool KeyboardTextResponder::ReturnPressed()
{
    KeyboardDelegate* keyboard = OpenKeyboardForText();
    if (keyboard == nullptr)
        return false;
    keyboard->TextInputDone();
    return true;
}

bool KeyboardTextResponder::EscapePressed()
{
    KeyboardDelegate* keyboard = OpenKeyboardForText();
    if (keyboard == nullptr)
        return false;
    // Ends the session as canceled, so GetText returns the text it began with and not what was
    // typed.
    keyboard->TextInputCancel();
    return true;
}
