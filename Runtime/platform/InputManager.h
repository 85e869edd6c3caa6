#pragma once
// InputManager: the global input settings manager (manager-table slot 1,
// class ID 13). This is the part the player needs today: the class, so that
// start-up can check the settings file, and the two quit-request flags that
// script code sets through Application.Quit and the shell reads after each
// frame. Axes, keys and the frame input come with the input work.
// Main thread only.
#include <cstdint>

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

private:
    static void InitializeClass();
    static void CleanupClass();

    bool m_ShouldQuit = false;
    bool m_StopRequested = false;
};

// The manager of table slot 1, or null.
InputManager* InputManagerInstance();
