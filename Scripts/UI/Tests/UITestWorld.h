#pragma once
// The UI test world: the natives' script component world (object model,
// transforms, the engine image and its natives, the player loop's script
// slots and a fake clock) with the UI library's image "VeltoEngine.UI.dll"
// loaded beside the engine's, the test files' own classes appended to it, and
// a fixture that makes game objects carrying UI components and destroys them
// after each case. Script references stay on the stack or in the script
// objects themselves, never in the fixture.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Platform/ambrel/ClassBuilder.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/Tests/ScriptComponentTestSupport.h"
#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Runtime/objects/GameObject.h"

namespace UITests
{
using ClassAdder = void (*)(ambrel::ImageBuilder& image);
// Call from a namespace-scope initialiser, before any case starts the world.
bool AddUITestClasses(ClassAdder adder);

void EnsureUITestWorld();

// What the tests' scripts record, in order.
std::vector<std::string>& UICalls();

// The clocks: a real time that advances 1/60 s per frame and the engine's
// time manager over it, whose scale the tests set (the scaled frame time is
// Time.deltaTime, the real one Time.unscaledDeltaTime).
void SetUITimeScale(float scale);
// What the scripts read as the cursor lock state (1 locked); every case
// starts with 0.
void SetUICursorLockState(int32_t state);
// One player-loop frame (Update, LateUpdate, coroutines and the other script
// slots) 1/60 s of real time after the last.
void RunUIFrame();
// The same after the given real time (0: a frame of a paused real clock).
void RunUIFrameAfter(double seconds);

// Stores the script object with its type tree and reads the bytes into the
// target through the tolerant reader, as a script component's data is loaded;
// false when the reader fails.
bool UIStoreAndRead(ScriptingObjectPtr stored, ScriptingObjectPtr target, const char* storedClass,
                    const char* targetClass);

// An active game object with a RectTransform of the size (pivot and anchors
// at the lower left corner), under parent when one is given.
GameObject* NewUIRectObject(const char* name, GameObject* parent, float width, float height);

class UIWorldTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // A new active game object, under parent when one is given.
    GameObject* NewObject(const char* name, GameObject* parent = nullptr);
    // The same with a RectTransform of the size (pivot and anchors at the
    // lower left corner).
    GameObject* NewRectObject(const char* name, GameObject* parent = nullptr, float width = 100.0f,
                              float height = 100.0f);
    // The script wrapper of the game object's rectangle transform.
    static Ref<VeltoEngine::RectTransform> RectOf(GameObject* gameObject);
    template <typename T>
    Ref<T> Add(GameObject& gameObject)
    {
        ::MonoBehaviour* behaviour = AddScript<T>(gameObject);
        return behaviour != nullptr ? Ref<T>::FromObject(behaviour->GetInstance()) : Ref<T>();
    }
    // The engine's instance ID of a script wrapper's native object.
    static int32_t InstanceIDOf(Ref<VeltoEngine::Object> object);

    ScopedLogCapture m_Log;

private:
    std::vector<InstanceID> m_Objects; // instance IDs of the roots made here
};
} // namespace UITests
