#pragma once
// ScopedInputManager: the engine's input manager in manager-table slot 1
// while it lives, as the player has it, for test programs whose world makes
// none (the host's keys set its key states, fields read its composition).
// A test program that uses it registers the class once with
// VELTO_TEST_REGISTER_INPUT_MANAGER at namespace scope.
#include "Runtime/objects/BaseObject.h"
#include "Runtime/objects/ManagerTable.h"
#include "Runtime/objects/Tests/ObjectTestEnvironment.h"
#include "Runtime/platform/InputManager.h"

#define VELTO_TEST_REGISTER_INPUT_MANAGER()                                                                            \
    const TestClassRegistration s_RegisterScopedInputManagerClass(&InputManager::RegisterClass)

class ScopedInputManager
{
public:
    ScopedInputManager()
    {
        EnsureObjectModelForTests();
        m_Input = static_cast<InputManager*>(
            Object::Produce(InputManager::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
        SetManagerInTable(kInputManagerSlot, m_Input);
    }
    ~ScopedInputManager()
    {
        SetManagerInTable(kInputManagerSlot, nullptr);
        DestroyObject(m_Input);
    }
    ScopedInputManager(const ScopedInputManager&) = delete;
    ScopedInputManager& operator=(const ScopedInputManager&) = delete;
    InputManager* operator->() const { return m_Input; }

private:
    InputManager* m_Input = nullptr;
};
