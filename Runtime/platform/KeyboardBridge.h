#pragma once
// KeyboardBridge: the engine's object behind one script touch-screen keyboard.
// The shell has one shared keyboard; opening a bridge reconfigures it and
// marks it to be shown at the next repaint (never inside the script call that
// opened it). Every query answers its empty value without a shell keyboard.
// Main thread only.
#include <cstdint>
#include <string>

// The keyboard's configuration as script code opens it.
struct KeyboardOpenArguments
{
    int32_t keyboardType = 0;
    bool autocorrection = false;
    bool multiline = false;
    bool secure = false;
    bool alert = false;
};

class KeyboardBridge
{
public:
    // Null only when the shell offers no keyboard.
    static KeyboardBridge* Open(const KeyboardOpenArguments& arguments, const std::string& text,
                                const std::string& placeholder);
    static void Close(KeyboardBridge* bridge);

    std::string GetText() const;
    void SetText(const std::string& text);
    bool IsActive() const;
    // True shows the shell keyboard, false hides it.
    void SetActive(bool active);
    bool IsDone() const;
    bool WasCanceled() const;
    static void SetInputHidden(bool hidden);
    static bool CanGetSelection();
    static void GetSelection(int32_t* start, int32_t* length);

    const KeyboardOpenArguments& Arguments() const { return m_Arguments; }

private:
    KeyboardBridge(const KeyboardOpenArguments& arguments, const std::string& placeholder)
        : m_Arguments(arguments)
        , m_Placeholder(placeholder)
    {
    }
    KeyboardOpenArguments m_Arguments;
    std::string m_Placeholder;
};

// A scene load integrated on the main thread hides the shell keyboard.
void HideKeyboardForSceneLoad();
