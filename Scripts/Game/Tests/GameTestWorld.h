#pragma once
// The game's test world: the natives' script component world with the game
// image "Assembly - CSharp.dll" loaded (and the tests' own classes appended to
// it), plus helpers to make game objects carrying game scripts.
#include <string>
#include <vector>

#include "Platform/ambrel/ClassBuilder.h"
#include "Runtime/Mono/ScriptWrapper.h"
#include "Runtime/objects/GameObject.h"
#include "Scripts/VeltoEngine/GameObject.h"
#include "artifacts/generated/common/runtime/Tests/IcallTestSupport.h"

namespace GameTests
{
// Extra classes of a test file, appended to the game image.
using ClassAdder = void (*)(ambrel::ImageBuilder& image);
// Call from a namespace-scope initialiser (before any test starts the world).
bool AddTestClasses(ClassAdder adder);

void EnsureGameTestWorld();
// What VeltoEngine.Application.internetReachability answers the game's
// scripts: 0 none (the start), 1 carrier data, 2 local network.
void SetGameTestReachability(int32_t reachability);

// What the tests' scripts record, in order.
std::vector<std::string>& Calls();

// The script object of the first script component of class T on the object.
template <typename T>
Ref<T> ScriptOf(::MonoBehaviour* behaviour)
{
    return Ref<T>::FromObject(behaviour->GetInstance());
}

// The engine's game object behind a script game object, or null when gone.
GameObject* NativeOf(Ref<VeltoEngine::GameObject> gameObject);
} // namespace GameTests
