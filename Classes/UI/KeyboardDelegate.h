#pragma once
// KeyboardDelegate: the on-screen keyboard script code opens. One hidden
// input (a single-line field on an input bar, or a multi-line text view)
// becomes first responder so that the system keyboard comes up; the engine
// polls the text, the selection and whether the keyboard is active, done or
// cancelled. The delegate places its bar on top of the keyboard as the
// system reports the keyboard's frame, refuses emoji and can hide the typed
// text. Texts are UTF-8 at the interface and UTF-16 inside, where selection
// offsets are counted. Exactly one instance; main thread only.
#include <cstdint>
#include <memory>
#include <string>

#include "Platform/kit/Geometry.h"
#include "Platform/kit/Keyboard.h"

namespace kit
{
class View;
}

struct KeyboardParams
{
    const char* text = nullptr; // null: empty
    const char* placeholder = nullptr;
    int32_t keyboardType = 0;       // platform keyboard type 0 to 7
    int32_t autocorrectionType = 0; // 0 default, 1 no
    int32_t keyboardAppearance = 0; // 0 default, 1 alert
    bool multiline = false;
    bool secure = false;
};

class KeyboardDelegate
{
public:
    // Called once at launch; a second call (or one after the instance was made
    // on first use) fails the assertion "[KeyboardDelegate Initialize] called
    // after creating keyboard".
    static void Initialize();
    // The instance, made on first use.
    static KeyboardDelegate* Instance();
    // The instance, or null when none was made.
    static KeyboardDelegate* Existing();
    // Around an interface rotation: the keyboard stays active across it.
    static void StartReorientation();
    static void FinishReorientation();
    static void DestroyForTests();

    KeyboardDelegate();
    ~KeyboardDelegate();

    void SetKeyboardParams(const KeyboardParams& params);
    void Show();
    void Hide();
    // The bar's Done and Cancel buttons, and Return in the single-line field.
    void TextInputDone() { Hide(); }
    void TextInputCancel();
    bool TextFieldShouldReturn()
    {
        Hide();
        return true;
    }

    // The initial text after a cancel, else the current input's text.
    std::string GetText() const;
    void SetText(const char* utf8);
    // Offset of the selection's start and its length, in UTF-16 units.
    void QuerySelection(int32_t& start, int32_t& length) const;
    kit::Rect QueryArea() const;
    // The player typing: replaces the UTF-16 range with the text unless the
    // text holds an emoji; answers whether it was accepted.
    bool ReplaceText(int32_t start, int32_t length, const std::string& utf8);

    // The system keyboard's notifications; frames are in the rendering view's
    // coordinates.
    void KeyboardDidShow(const kit::Rect& frame);
    void KeyboardDidChangeFrame(const kit::Rect& frame);
    void KeyboardWillHide() { SystemHideKeyboard(); }
    void UpdateInputHidden();

    bool Active() const { return m_Active; }
    bool Done() const { return m_Done; }
    bool Canceled() const { return m_Canceled; }
    bool CanGetSelection() const { return m_CanGetSelection; }
    bool Multiline() const { return m_Multiline; }
    bool InputHidden() const { return m_InputHidden; }
    int32_t KeyboardType() const { return m_KeyboardType; }
    // 0 none, 2 sentences.
    int32_t Autocapitalization() const { return m_Autocapitalization; }
    // 9 (Done) while the input is hidden, else 0.
    int32_t ReturnKeyType() const { return m_ReturnKeyType; }
    bool InputIsFirstResponder() const { return m_FirstResponder; }
    kit::View* EditView() const;
    kit::View* InputView() const;

private:
    void ShouldHideInput(bool hide);
    void PositionInput(const kit::Rect& frame);
    void SystemHideKeyboard();
    std::u16string& CurrentText() { return m_Multiline ? m_ViewText : m_FieldText; }
    const std::u16string& CurrentText() const { return m_Multiline ? m_ViewText : m_FieldText; }

    std::unique_ptr<kit::View> m_TextView;
    std::unique_ptr<kit::View> m_ViewToolbar;
    std::unique_ptr<kit::View> m_TextField;
    std::unique_ptr<kit::View> m_FieldToolbar;
    std::u16string m_ViewText, m_FieldText, m_Placeholder, m_InitialText;
    int32_t m_SelectionStart = 0, m_SelectionLength = 0;
    kit::Rect m_Area{0, 0, 0, 0};
    int32_t m_KeyboardType = 0;
    int32_t m_Autocapitalization = 2;
    int32_t m_ReturnKeyType = 0;
    bool m_Multiline = false, m_InputHidden = false, m_Active = false, m_Done = false, m_Canceled = false;
    bool m_Rotating = false, m_CanGetSelection = false, m_FirstResponder = false;
};

// The host keyboard's text and Return and Escape, for the open on-screen
// keyboard: typed text replaces its selection (emoji are refused), Return is
// Done, Escape is Cancel. With no open keyboard it takes nothing.
class KeyboardTextResponder : public kit::TextResponder
{
public:
    bool InsertText(const std::string& utf8) override;
    bool ReturnPressed() override;
    bool EscapePressed() override;
};

// True when the UTF-8 text holds an emoji, a keycap or a pictographic symbol.
bool KeyboardTextHasEmoji(const std::string& utf8);

// The engine's keyboard functions.
void KeyboardSetParams(int32_t type, bool autocorrection, bool multiline, bool secure, bool alert, const char* text,
                       const char* placeholder);
void KeyboardShow();
void KeyboardHide();
void KeyboardSetText(const char* text);
// Valid until the next keyboard call.
const char* KeyboardGetText();
bool KeyboardIsActive();
bool KeyboardIsDone();
bool KeyboardWasCanceled();
void KeyboardSetInputHidden(bool hidden);
bool KeyboardExists();
void KeyboardGetSelection(int32_t* start, int32_t* length);
