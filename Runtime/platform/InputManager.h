#pragma once
// InputManager: the global input settings manager (manager-table slot 1,
// class ID 13). This is the part the player needs today: the class, so that
// start-up can check the settings file, and the two quit-request flags that
// script code sets through Application.Quit and the shell reads after each
// frame, and the frame's key, mouse, scroll and IME state the input natives
// read. Axes and the event intake that fills the key sets come with the
// input work; until then an axis reads 0 and a button is never down.
// Main thread only.
#include <cstdint>
#include <string>

#include "Runtime/math/Vector2.h"
#include "Runtime/objects/GameManager.h"

class InputManager : public GlobalGameManager
{
    VELTO_DECLARE_OBJECT_CLASS(InputManager, GlobalGameManager)
    VELTO_DECLARE_TRANSFERS()

    InputManager(MemoryLabel label, ObjectCreationMode mode);
    ~InputManager() override;

    // Quit asked (both flags) or the player to stop (the first only); the quit
    // path sets both, and a script that answers "OnApplicationQuit" may clear them.
    bool GetShouldQuit() const { return m_ShouldQuit; }
    bool GetStopRequested() const { return m_StopRequested; }
    void SetQuitRequested(bool shouldQuit, bool stopRequested)
    {
        m_ShouldQuit = shouldQuit;
        m_StopRequested = stopRequested;
    }

    // Key codes 1...569 (0 is no key); mouse buttons 0...6 are codes 323...329.
    static constexpr int32_t kKeyCodeCount = 570;
    static constexpr int32_t kKeyWordCount = (kKeyCodeCount + 31) / 32;
    static constexpr int32_t kMouseButtonKeyCode = 323;

    // A press sets the held and pressed-this-frame bits, a release clears held
    // and sets released-this-frame. Codes outside the sets are ignored.
    void SetKeyState(int32_t key, bool down);
    // The next frame starts: the pressed and released sets empty.
    void ClearFrameInput();
    // Expects a code in 0...569.
    bool GetKey(int32_t key) const { return TestKeyBit(m_KeysHeld, key) || TestKeyBit(m_KeysDown, key); }
    bool GetKeyDown(int32_t key) const { return TestKeyBit(m_KeysDown, key); }
    bool GetKeyUp(int32_t key) const { return TestKeyBit(m_KeysUp, key); }

    float GetAxisRaw(const std::string&) const { return 0.0f; }
    bool GetButtonDown(const std::string&) const { return false; }

    Vector2f m_MousePosition{0.0f, 0.0f};
    Vector2f m_MouseScrollDelta{0.0f, 0.0f};
    int32_t m_IMECompositionMode = 0;
    std::string m_CompositionString;
    Vector2f m_CompositionCursorPos{0.0f, 0.0f};

private:
    static bool TestKeyBit(const uint32_t (&set)[kKeyWordCount], int32_t key)
    {
        return (set[key / 32] >> (key % 32) & 1u) != 0;
    }
    static void InitializeClass();
    static void CleanupClass();

    bool m_ShouldQuit = false;
    bool m_StopRequested = false;
    uint32_t m_KeysHeld[kKeyWordCount] = {};
    uint32_t m_KeysDown[kKeyWordCount] = {};
    uint32_t m_KeysUp[kKeyWordCount] = {};
};

// The manager of table slot 1, or null.
InputManager* InputManagerInstance();
