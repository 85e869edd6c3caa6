#pragma once
// ScreenManager: the engine's one answer to how big the screen is, how it is
// oriented, which orientations the interface may take and whether the device
// may sleep. The base class keeps the platform-neutral bookkeeping; the
// phone's ScreenManagerIPhone answers from the screen state the shell writes
// (ScreenState.h). Orientation requests are recorded; the shell carries them
// out. Main thread only.
#include <cstdint>
#include <vector>

class Object;

class ScreenManager
{
public:
    struct Resolution
    {
        int32_t width = 0, height = 0, refreshRate = 0;
    };

    ScreenManager() = default;
    virtual ~ScreenManager() = default;

    virtual void SetRequestedResolution(int32_t width, int32_t height, int32_t fullscreen, int32_t refreshRate);
    // Applies a pending request through SetResolutionImmediate; false when none.
    bool ApplyRequestedResolution();
    virtual bool SetResolutionImmediate(int32_t, int32_t, int32_t, int32_t) { return false; }
    // One display, at the size the shell gives it: there is nothing to
    // select and no list of modes to offer.
    virtual void SelectDisplay(int32_t /*displayIndex*/) {}
    virtual std::vector<Resolution> GetResolutions() const { return {}; }
    virtual Resolution QueryCurrentResolution() const { return {GetWidth(), GetHeight(), 0}; }
    Resolution GetCurrentResolution() const { return QueryCurrentResolution(); }
    virtual bool AllowsCursorLock() const { return true; }
    virtual void ApplyCursorLock(bool) {}
    virtual int32_t GetCursorLockState() const { return 0; }
    virtual int32_t GetSleepTimeout() const { return -1; }
    virtual void SetSleepTimeout(int32_t) {}
    bool IsPointerInside() const { return m_PointerInside; }
    void SetPointerInside(bool inside);
    virtual int32_t GetWidth() const = 0;
    virtual int32_t GetHeight() const = 0;
    // Sets the requested size to the current one (a quality change).
    void RequestCurrentResolution();
    virtual float GetDPI() const { return 0.0f; }
    bool GetFullscreen() const { return m_Fullscreen; }
    virtual bool IsStereoscopic() const { return false; }
    virtual void RequestOrientation(int32_t code) { m_RequestedOrientation = code; }
    // The code of the last request (0 before any); the shell's taking of a
    // request does not clear it.
    int32_t GetLastRequestedOrientation() const { return m_RequestedOrientation; }
    virtual int32_t GetScreenOrientation() const { return m_CurrentOrientation; }
    virtual void SetScreenOrientation(int32_t code) { m_CurrentOrientation = code; }
    // Sets or clears a bit (1 portrait, 2 upside down, 4 landscape left, 8 right).
    virtual void SetAllowedOrientation(int32_t bit, bool allowed);
    int32_t GetAllowedOrientationMask() const { return m_AllowedOrientations; }
    // Orientation code o is permitted when bit 1 << (o - 1) is set.
    bool IsOrientationPermitted(int32_t code) const;

    int32_t GetRequestedFullscreen() const { return m_RequestedFullscreen; }
    void SetRequestedFullscreen(int32_t value) { m_RequestedFullscreen = value; }
    void SetFocusFlag(bool focused);
    // Resolution changes are immediate here: never pending.
    bool HasPendingScreenChange() const { return false; }
    // The player settings' default orientation 0...3 as codes 1, 2, 4, 3; 4
    // (automatic rotation) as 5; other values do nothing.
    void RequestDefaultOrientation(int32_t playerSetting);
    // The allowed orientations from the player settings' four autorotation
    // flags (portrait bit 1, upside down 2, landscape right 8, landscape left
    // 4, set in that order). A flag the settings do not have leaves its bit.
    void InitAllowedOrientations();

    // The off-screen texture a presentation below the screen resolution
    // blits from: made on the first call (through the textures module's
    // service), the same object afterwards. Made again when it was destroyed
    // meanwhile; null without the textures module.
    Object* GetLowerResBlitTexture();

protected:
    int32_t m_RequestedWidth = -1;
    int32_t m_RequestedHeight = -1;
    int32_t m_RequestedFullscreen = -1;
    int32_t m_RequestedRefreshRate = -1;
    bool m_CursorFlags[3] = {true, true, true};
    bool m_PointerInside = false;
    bool m_Fullscreen = false;
    int32_t m_AllowedOrientations = 0;
    int32_t m_CurrentOrientation = 1;
    int32_t m_RequestedOrientation = 0;
    // By instance ID, so a texture destroyed with every object at shutdown is
    // never reached through a stale pointer.
    int32_t m_LowerResBlitTexture = 0;
};

class ScreenManagerIPhone : public ScreenManager
{
public:
    void SetRequestedResolution(int32_t width, int32_t height, int32_t fullscreen, int32_t refreshRate) override;
    bool SetResolutionImmediate(int32_t, int32_t, int32_t, int32_t) override { return true; }
    Resolution QueryCurrentResolution() const override;
    // 15 while the idle timer runs, -1 while it is off.
    int32_t GetSleepTimeout() const override;
    // -1 turns the idle timer off, any other value on.
    void SetSleepTimeout(int32_t timeout) override;
    int32_t GetWidth() const override;
    int32_t GetHeight() const override;
    float GetDPI() const override;
    void RequestOrientation(int32_t code) override;
    int32_t GetScreenOrientation() const override;
    void SetScreenOrientation(int32_t code) override;
    void SetAllowedOrientation(int32_t bit, bool allowed) override;
};

// Whether the device may dim and lock its screen: the negation of the
// application's idle-timer switch (kept here while there is no application).
bool IsScreenSleepAllowed();
void SetScreenSleepAllowed(bool allowed);

void CreateScreenManager();
void ReleaseScreenManager();
ScreenManager* ScreenManagerInstance();
