/*
 * Records resolution and orientation requests in a base class, while the phone class answers size
 * and orientation from the shared screen state and forwards requests to the shell. A requested
 * field of -1 means unset; applying a request fills such gaps with current values and then resets
 * all four fields. The single manager exists only between its create and release calls, and the
 * accessor returns null outside them. The sleep switch does not need the manager: it uses the
 * application's idle timer, or a local flag when there is no application.
 */
#include "Runtime/platform/ScreenManager.h"

#include "Platform/kit/Application.h"
#include "Runtime/core/EngineLog.h"
#include "Runtime/objects/BaseObject.h"
#include "Runtime/platform/LowerResBlitTextureService.h"
#include "Runtime/platform/ScreenState.h"
#include "Runtime/platform/ShellHooks.h"
#include "Runtime/platform/ShellOwnerServices.h"

namespace
{
ScreenManager* g_ScreenManager = nullptr;
// Without a running application the idle timer is kept here.
bool g_IdleTimerDisabledWithoutApplication = false;
} // namespace

void ScreenManager::SetRequestedResolution(int32_t width, int32_t height, int32_t fullscreen, int32_t refreshRate)
{
    m_RequestedWidth = width;
    m_RequestedHeight = height;
    m_RequestedFullscreen = fullscreen;
    m_RequestedRefreshRate = refreshRate;
}

bool ScreenManager::ApplyRequestedResolution()
{
    if (m_RequestedWidth == -1 && m_RequestedHeight == -1 && m_RequestedFullscreen == -1 &&
        m_RequestedRefreshRate == -1)
        return false;
    // Unset fields take the current value: a request of 800 by -1 on a 1136 by 640 screen is
    // applied as 800 by 640.
    const int32_t width = m_RequestedWidth != -1 ? m_RequestedWidth : GetWidth();
    const int32_t height = m_RequestedHeight != -1 ? m_RequestedHeight : GetHeight();
    // Only a request of 1 means fullscreen; any other set value counts as 0.
    const int32_t fullscreen =
        m_RequestedFullscreen != -1 ? (m_RequestedFullscreen == 1 ? 1 : 0) : (GetFullscreen() ? 1 : 0);
    const int32_t rate = m_RequestedRefreshRate != -1 ? m_RequestedRefreshRate : QueryCurrentResolution().refreshRate;
    SetResolutionImmediate(width, height, fullscreen, rate);
    // Cleared after use, so the next call returns false until something new is requested. The
    // answer of SetResolutionImmediate is not consulted: true here means that a request was
    // pending and was handed on.
    m_RequestedWidth = m_RequestedHeight = m_RequestedFullscreen = m_RequestedRefreshRate = -1;
    return true;
}

void ScreenManager::RequestCurrentResolution()
{
    // A field already requested wins over the current value, so a pending request survives this
    // call.
    const int32_t width = m_RequestedWidth != -1 ? m_RequestedWidth : GetWidth();
    const int32_t height = m_RequestedHeight != -1 ? m_RequestedHeight : GetHeight();
    const int32_t fullscreen =
        m_RequestedFullscreen != -1 ? (m_RequestedFullscreen == 1 ? 1 : 0) : (GetFullscreen() ? 1 : 0);
    const int32_t rate = m_RequestedRefreshRate != -1 ? m_RequestedRefreshRate : QueryCurrentResolution().refreshRate;
    // This is a virtual call, so on the phone the size also goes out through RequestResolution.
    SetRequestedResolution(width, height, fullscreen, rate);
}

void ScreenManager::SetPointerInside(bool inside)
{
    m_PointerInside = inside;
    // An override of ApplyCursorLock can write this protected flag, so its value is saved here and
    // put back after the call.
    const bool first = m_CursorFlags[0];
    ApplyCursorLock(AllowsCursorLock() && GetCursorLockState() != 1);
    m_CursorFlags[0] = first;
}

void ScreenManager::SetAllowedOrientation(int32_t bit, bool allowed)
{
    if (allowed)
        m_AllowedOrientations |= bit;
    else
        m_AllowedOrientations &= ~bit;
}

bool ScreenManager::IsOrientationPermitted(int32_t code) const
{
    // The range test must come before the shift, since code 0 would shift by -1, which is
    // undefined. Code 3 tests bit 4.
    return code >= 1 && code <= 4 && (m_AllowedOrientations & (1 << (code - 1))) != 0;
}

void ScreenManager::SetFocusFlag(bool focused)
{
    m_CursorFlags[2] = focused;
}

void ScreenManager::RequestDefaultOrientation(int32_t playerSetting)
{
    // Settings 2 and 3 map crosswise, to codes 4 and 3. Code 5, automatic rotation, has no bit of
    // its own in the mask, so IsOrientationPermitted answers false for it.
    static const int32_t kCodes[] = {1, 2, 4, 3, 5};
    if (playerSetting >= 0 && playerSetting <= 4)
        RequestOrientation(kCodes[playerSetting]);
}

void ScreenManager::InitAllowedOrientations()
{
    struct Flag
    {
        int32_t bit;
        const char* setting;
    };
    static const Flag kFlags[] = {{1, "allowedAutorotateToPortrait"},
                                  {2, "allowedAutorotateToPortraitUpsideDown"},
                                  {8, "allowedAutorotateToLandscapeRight"},
                                  {4, "allowedAutorotateToLandscapeLeft"}};
    for (const Flag& flag : kFlags)
    {
        bool found = false;
        const int32_t value = PlayerSettingsServiceSlot().Get().Setting(flag.setting, &found);
        // On the phone this reaches the override, so the shell's copy of the mask follows each
        // flag as it is set.
        if (found)
            SetAllowedOrientation(flag.bit, value != 0);
    }
}

void ScreenManagerIPhone::SetRequestedResolution(int32_t width, int32_t height, int32_t fullscreen, int32_t refreshRate)
{
    ScreenManager::SetRequestedResolution(width, height, fullscreen, refreshRate);
    // Width and height go on as given, -1 included; fullscreen and refresh rate stay in the base
    // class's record.
    RequestResolution(width, height);
}

ScreenManager::Resolution ScreenManagerIPhone::QueryCurrentResolution() const
{
    // The rate is a fixed 60, which is therefore also what an unset refresh rate resolves to.
    return {GetScreenState().width, GetScreenState().height, 60};
}

bool IsScreenSleepAllowed()
{
    const kit::Application* app = kit::Application::Shared();
    // The stored switch says "disabled", so both this getter and the setter below negate it.
    return !(app != nullptr ? app->IdleTimerDisabled() : g_IdleTimerDisabledWithoutApplication);
}

void SetScreenSleepAllowed(bool allowed)
{
    if (kit::Application* app = kit::Application::Shared())
        app->SetIdleTimerDisabled(!allowed);
    else
        g_IdleTimerDisabledWithoutApplication = !allowed;
}

int32_t ScreenManagerIPhone::GetSleepTimeout() const
{
    // The switch holds no duration: after SetSleepTimeout(30) this still answers 15.
    return IsScreenSleepAllowed() ? 15 : -1;
}

void ScreenManagerIPhone::SetSleepTimeout(int32_t timeout)
{
    SetScreenSleepAllowed(timeout != -1);
}

int32_t ScreenManagerIPhone::GetWidth() const
{
    return GetScreenState().width;
}
int32_t ScreenManagerIPhone::GetHeight() const
{
    return GetScreenState().height;
}

float ScreenManagerIPhone::GetDPI() const
{
    // A shell that supplies no callback gives 0, the same answer as the base class.
    return GetShellCallbacks().screenDPI != nullptr ? GetShellCallbacks().screenDPI() : 0.0f;
}

void ScreenManagerIPhone::RequestOrientation(int32_t code)
{
    // The base call records the code for GetLastRequestedOrientation. The next call needs its
    // leading "::", because the plain name would find this method and recurse without end.
    ScreenManager::RequestOrientation(code);
    ::RequestOrientation(code);
}

int32_t ScreenManagerIPhone::GetScreenOrientation() const
{
    return GetScreenState().orientation;
}

void ScreenManagerIPhone::SetScreenOrientation(int32_t)
{
    // Only logs. The orientation is read from the screen state, so the base class's stored value
    // plays no part on the phone.
    ConsolePrintf("DO NOT CALL ScreenManagerIPhone::SetScreenOrientation\n");
}

// The shell reads the mask from the screen state when it decides how to turn.
void ScreenManagerIPhone::SetAllowedOrientation(int32_t bit, bool allowed)
{
    // The base class must change the mask first, because the next line copies the result into the
    // screen state.
    ScreenManager::SetAllowedOrientation(bit, allowed);
    GetScreenState().allowedOrientationMask = GetAllowedOrientationMask();
}

void CreateScreenManager()
{
    // A repeated call keeps the existing manager, and with it any recorded requests.
    if (g_ScreenManager == nullptr)
        g_ScreenManager = new ScreenManagerIPhone();
}

void ReleaseScreenManager()
{
    delete g_ScreenManager;
    // Resetting the pointer lets a later create call build a new manager and makes a second
    // release harmless.
    g_ScreenManager = nullptr;
}

ScreenManager* ScreenManagerInstance()
{
    return g_ScreenManager;
}

namespace
{
// Fallback that creates nothing. GetLowerResBlitTexture then records ID 0 and asks the slot again
// on its next call, so a service installed later is still picked up.
class NullLowerResBlitTextureService final : public ILowerResBlitTextureService
{
public:
    Object* CreateLowerResBlitTexture() override
    {
        LogServiceSkippedOnce("ScreenManager: no LowerResBlitTextures, lower-resolution blit texture skipped");
        return nullptr;
    }
};
NullLowerResBlitTextureService s_NullLowerResBlitTextures;
// Statics in one source file are constructed in order of definition, so the fallback above must
// stay ahead of the slot that receives it.
OwnerServiceSlot<ILowerResBlitTextureService> s_LowerResBlitTextureSlot("LowerResBlitTextures",
                                                                        s_NullLowerResBlitTextures);
} // namespace

OwnerServiceSlot<ILowerResBlitTextureService>& LowerResBlitTextureServiceSlot()
{
    return s_LowerResBlitTextureSlot;
}

Object* ScreenManager::GetLowerResBlitTexture()
{
    // ID 0 means no texture yet. A recorded ID whose object is gone fails the lookup and falls
    // through to creation.
    if (m_LowerResBlitTexture != 0)
        if (Object* texture = FindInstanceIDInMemory(m_LowerResBlitTexture))
            return texture;
    Object* texture = LowerResBlitTextureServiceSlot().Get().CreateLowerResBlitTexture();
    m_LowerResBlitTexture = texture != nullptr ? texture->GetInstanceID() : 0;
    return texture;
}
