#include "Runtime/platform/InputManager.h"

#include "Runtime/objects/ManagerTable.h"
#include "Runtime/platform/ShellHooks.h"
#include "Runtime/serialize/ObjectTransfer.h"

namespace
{
bool InputManagerQuitRequested()
{
    const InputManager* manager = InputManagerInstance();
    return manager != nullptr && manager->GetShouldQuit();
}

bool InputManagerStopRequested()
{
    const InputManager* manager = InputManagerInstance();
    return manager != nullptr && manager->GetStopRequested();
}
} // namespace

VELTO_IMPLEMENT_OBJECT_CLASS_WITH_CALLBACKS(InputManager, "InputManager", "", 13, kClassFlagsNone,
                                            &InputManager::InitializeClass, nullptr, &InputManager::CleanupClass)

InputManager::InputManager(MemoryLabel label, ObjectCreationMode /*mode*/)
    : GlobalGameManager(label)
{
}

InputManager::~InputManager() = default;

// The shell asks the input hooks after each frame whether script code asked to
// quit; the class answers for whichever manager holds slot 1.
void InputManager::InitializeClass()
{
    InputHooks hooks = GetInputHooks();
    hooks.quitRequested = &InputManagerQuitRequested;
    hooks.stopRequested = &InputManagerStopRequested;
    SetInputHooks(hooks);
}

void InputManager::CleanupClass()
{
    InputHooks hooks = GetInputHooks();
    if (hooks.quitRequested == &InputManagerQuitRequested)
        hooks.quitRequested = nullptr;
    if (hooks.stopRequested == &InputManagerStopRequested)
        hooks.stopRequested = nullptr;
    SetInputHooks(hooks);
}

template <typename TransferFunction>
void InputManager::TransferFields(TransferFunction& transfer)
{
    Super::TransferFields(transfer);
}

VELTO_IMPLEMENT_TRANSFERS(InputManager)

InputManager* InputManagerInstance()
{
    return static_cast<InputManager*>(GetManagerFromTable(kInputManagerSlot));
}

void InputManager::SetKeyState(int32_t key, bool down)
{
    if (key <= 0 || key >= kKeyCodeCount)
        return;
    const uint32_t bit = 1u << (key % 32);
    uint32_t& held = m_KeysHeld[key / 32];
    if (down)
    {
        if ((held & bit) == 0)
            m_KeysDown[key / 32] |= bit;
        held |= bit;
    }
    else
    {
        if ((held & bit) != 0)
            m_KeysUp[key / 32] |= bit;
        held &= ~bit;
    }
}

void InputManager::ClearFrameInput()
{
    for (int32_t i = 0; i < kKeyWordCount; ++i)
    {
        m_KeysDown[i] = 0;
        m_KeysUp[i] = 0;
    }
}
