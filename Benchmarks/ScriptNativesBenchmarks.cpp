// Natives of the physics and animation-playable script classes through their
// InternalCall cells (bound once, then one indirect call) against the engine
// call each stands for, in the engine's script world with its registered
// natives:
//
// PhysicsInternalRaycast: Physics.Internal_Raycast of a ray that hits one box
// (direction check, query, the collider's wrapper into the record) against
// IRaycast::Raycast of the same unit ray in the same scene.
// AnimatorStringToHash: Animator.StringToHash of "Base Layer" (the script
// string's UTF-8 form, then CRC-32) against Crc32Update over its bytes.
// ControllerGetFloatID: AnimatorControllerPlayable.GetFloatID of "Speed"
// (handle check, then the controller's get-float) against the controller
// playable's GetFloat.
//
// ParticleSystemPlay: the script ParticleSystem.Play of a root system with
// seven child systems of six systems each (50 in all: the walk, the kept
// visitor and one Internal_Play per system) against Internal_Play called on
// each of the 50 directly.
// StateInfoMatchesName: AnimatorStateInfo.MatchesName of "Base Layer"
// against one Animator.StringToHash of it and the three compares.
//
// Every case checks its answer, so a baseline that does less work fails.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "Benchmarks/BenchmarkMain.h"
#include "Benchmarks/EngineScriptWorld.h"
#include "Platform/ambrel/Script.h"
#include "Runtime/Mono/IRaycast.h"
#include "Runtime/Mono/ModuleRegistry.h"
#include "Runtime/Mono/PlayableArgument.h"
#include "Runtime/Mono/ScriptWrapper.h"
#include "Runtime/animation/Animation.h"
#include "Runtime/animation/AnimationClip.h"
#include "Runtime/animation/AnimatorController.h"
#include "Runtime/animation/AnimatorControllerPlayable.h"
#include "Runtime/animation/Tests/AnimatorTestSupport.h"
#include "Runtime/core/Hashing/Crc32.h"
#include "Runtime/core/Jobs/JobSystem.h"
#include "Runtime/director/PlayableGraph.h"
#include "Runtime/director/PlayableGraphManager.h"
#include "Runtime/objects/GameObject.h"
#include "Runtime/objects/ManagerTable.h"
#include "Runtime/particles/ParticleSystem.h"
#include "Runtime/physics/BoxCollider.h"
#include "Runtime/physics/PhysicsManager.h"
#include "Runtime/transform/Transform.h"
#include "Scripts/VeltoEngine/Particles.h"
#include "Scripts/VeltoEngine/Physics.h"
#include "Scripts/VeltoEngine/Playables.h"
#include "Scripts/VeltoEngine/StateMachineBehaviour.h"

namespace
{
// Produces an engine object of class T and resets it before handing it out. T has to be registered
// first, which is why Prepare starts the world before its first use. The caller gets a raw
// pointer, and nothing here destroys the object: what Prepare makes stays for the whole run.
template <typename T>
T* ScriptNativesBenchNew()
{
    T* object = static_cast<T*>(Object::Produce(T::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    object->Reset();
    return object;
}

// Given to StartEngineScriptWorldForBenchmarks as a callback, so that the physics, animation and
// particle classes are known before Prepare produces objects of them. A case that needs another
// engine class adds its registration here.
void RegisterScriptNativesBenchClasses()
{
    RegisterPhysicsClasses();
    RegisterAnimationClasses();
    ParticleSystem::RegisterClass();
}

// The box the rays hit, at z 5 in front of the origin; made once.
BoxCollider* s_ScriptNativesBenchBox = nullptr;
// Set once by Prepare and shared by both GetFloatID cases, one through a handle and one directly,
// so they read the same controller.
AnimatorControllerPlayable* s_ScriptNativesBenchPlayable = nullptr;
// Filled in creation order, so the first element is the root of the tree;
// BM_ParticleSystemPlayScript relies on that.
std::vector<ParticleSystem*> s_ScriptNativesBenchSystems;
constexpr const char* kScriptNativesBenchLayer = "Base Layer";
// The CRC-32 of the layer name above as a signed number. The hash cases and the state info compare
// against it, so the two constants must change together.
constexpr int32_t kScriptNativesBenchLayerHash = 756556552;

// Builds one scene for all the cases: a box for the rays, a controller playable for the parameter
// reads and a tree of particle systems. The world with its classes has to be started first, since
// everything after it produces engine objects.
void Prepare()
{
    StartEngineScriptWorldForBenchmarks(&RegisterScriptNativesBenchClasses);
    auto* manager = ScriptNativesBenchNew<PhysicsManager>();
    SetManagerInTable(kPhysicsManagerSlot, manager);
    manager->OnLoaded(0);
    GameObject* holder = ScriptNativesBenchNew<GameObject>();
    // The Transform goes in first because GetTransform is used to place the object two lines
    // below. The box is added only once the object is active and at its final position.
    holder->AddComponentInternal(ScriptNativesBenchNew<Transform>());
    holder->SetActive(true);
    holder->GetTransform()->SetPosition(Vector3f(0.0f, 0.0f, 5.0f));
    s_ScriptNativesBenchBox = ScriptNativesBenchNew<BoxCollider>();
    holder->AddComponentInternal(s_ScriptNativesBenchBox);

    CreatePlayableGraphManager();
    auto* idle = ScriptNativesBenchNew<AnimationClip>();
    FillArmClip(*idle, 0.0f, 0.0f);
    auto* move = ScriptNativesBenchNew<AnimationClip>();
    FillArmClip(*move, 0.0f, 1.0f);
    auto* controller = ScriptNativesBenchNew<AnimatorController>();
    // The controller is filled from both clips before OnLoaded, and only then given to the
    // playable. The GetFloatID cases expect this controller to answer 2.5 for "Speed".
    FillAnimatorTestController(*controller, idle, move);
    controller->OnLoaded(0);
    PlayableGraph* graph = PlayableGraph::Create();
    s_ScriptNativesBenchPlayable = AnimatorControllerPlayable::Create(*graph);
    s_ScriptNativesBenchPlayable->SetController(controller);

    // The guard keeps a job system that the world may already have started, instead of creating a
    // second one.
    if (!JobSystemExists())
        CreateJobSystemQueue(1);
    // Makes one game object with a Transform and a particle system, records the system and returns
    // the object so that it can be the parent of the next level. A null parent makes a root.
    auto newSystem = [](GameObject* parent)
    {
        GameObject* gameObject = ScriptNativesBenchNew<GameObject>();
        gameObject->AddComponentInternal(ScriptNativesBenchNew<Transform>());
        if (parent != nullptr)
            gameObject->GetTransform()->SetParent(parent->GetTransform(), 0);
        auto* system = ScriptNativesBenchNew<ParticleSystem>();
        // Set before the object is activated, so that activation does not start the system and the
        // Play cases are what starts it.
        system->GetMainSettings().playOnAwake = false;
        gameObject->AddComponentInternal(system);
        gameObject->SetActive(true);
        s_ScriptNativesBenchSystems.push_back(system);
        return gameObject;
    };
    // Yields 1 root + 7 branches + 7 * 6 leaves = 50 systems on three levels, the number
    // ScriptNativesBenchAllPlaying expects. A change to either loop bound needs a change there.
    GameObject* root = newSystem(nullptr);
    for (int child = 0; child < 7; ++child)
    {
        GameObject* branch = newSystem(root);
        for (int leaf = 0; leaf < 6; ++leaf)
            newSystem(branch);
    }
}

// All 50 systems play; the script form answers false.
bool ScriptNativesBenchAllPlaying()
{
    // This walk runs inside the timed loop of both Play cases and so adds the same cost to each.
    // Nothing stops the systems between iterations, so from the second one on both cases call Play
    // on systems that already play.
    for (ParticleSystem* system : s_ScriptNativesBenchSystems)
        if (!system->IsPlaying())
            return false;
    // Without the size test an empty or short list would pass, as the loop finds no system that is
    // not playing.
    return s_ScriptNativesBenchSystems.size() == 50;
}

using RaycastCall = int32_t(Vector3f*, Vector3f*, VeltoEngine::RaycastHit*, float, int32_t, int32_t);

void BM_PhysicsInternalRaycastInternalCall(benchmark::State& state)
{
    // The C++ signature has to mirror the one in the string: by-reference parameters become
    // pointers, and the trigger enum travels as int32_t. The static keeps the cell across repeated
    // runs of the function.
    static InternalCall<RaycastCall> s_Call(
        "VeltoEngine.Physics::INTERNAL_CALL_Internal_Raycast(VeltoEngine.Vector3&,VeltoEngine.Vector3&,"
        "VeltoEngine.RaycastHit&,System.Single,System.Int32,VeltoEngine.QueryTriggerInteraction)");
    // Fetched before the loop, so that a first-time cost of getting the wrapper is not timed.
    // Comparing it with the collider in the record shows that this very box was hit.
    ScriptingObjectPtr wrapper = ScriptWrapperOf(s_ScriptNativesBenchBox);
    Vector3f origin(0.0f, 0.0f, 0.0f);
    Vector3f direction(0.0f, 0.0f, 1.0f);
    VeltoEngine::RaycastHit hit;
    for (auto _ : state)
    {
        const int32_t found = s_Call(&origin, &direction, &hit, 100.0f, -1, 0);
        benchmark::DoNotOptimize(found);
        if (found == 0 || static_cast<ScriptingObjectPtr>(hit.m_Collider.Get()) != wrapper)
        {
            // SkipWithError only marks the run as failed and does not leave the loop, hence the
            // break after it here and in the cases below.
            state.SkipWithError("the box is not hit");
            break;
        }
    }
}
BENCHMARK(BM_PhysicsInternalRaycastInternalCall);

void BM_PhysicsInternalRaycastDirect(benchmark::State& state)
{
    IRaycast* raycast = ModuleRegistry::Raycast();
    const PhysicsRay ray{Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 1.0f)};
    for (auto _ : state)
    {
        // A fresh record for each iteration, so a collider left by an earlier hit cannot satisfy
        // the check.
        RaycastHit hit;
        // The argument order differs from the internal call: mask and trigger setting come before
        // the record, and the distance comes last. A missing raycast module ends in the error
        // below rather than in a call through null.
        const bool found = raycast != nullptr && raycast->Raycast(ray, -1, 0, hit, 100.0f);
        benchmark::DoNotOptimize(found);
        if (!found || hit.collider != s_ScriptNativesBenchBox)
        {
            state.SkipWithError("the box is not hit");
            break;
        }
    }
}
BENCHMARK(BM_PhysicsInternalRaycastDirect);

void BM_AnimatorStringToHashInternalCall(benchmark::State& state)
{
    static InternalCall<int32_t(System::String*)> s_Call("VeltoEngine.Animator::StringToHash(System.String)");
    // Created once outside the loop, so the allocation is not timed. The Ref keeps the string
    // alive while its raw pointer is passed to the call.
    Ref<System::String> name = System::String::New(kScriptNativesBenchLayer);
    for (auto _ : state)
    {
        const int32_t hash = s_Call(name.Get());
        benchmark::DoNotOptimize(hash);
        if (hash != kScriptNativesBenchLayerHash)
        {
            state.SkipWithError("wrong hash");
            break;
        }
    }
}
BENCHMARK(BM_AnimatorStringToHashInternalCall);

void BM_AnimatorStringToHashCrcOnly(benchmark::State& state)
{
    const char* name = kScriptNativesBenchLayer;
    for (auto _ : state)
    {
        // Hides the pointer's value from the compiler, which could otherwise work out strlen and
        // perhaps the whole hash of the constant text in advance.
        benchmark::DoNotOptimize(name);
        const auto hash = static_cast<int32_t>(Crc32End(Crc32Update(Crc32Begin(), name, std::strlen(name))));
        benchmark::DoNotOptimize(hash);
        if (hash != kScriptNativesBenchLayerHash)
        {
            state.SkipWithError("wrong hash");
            break;
        }
    }
}
BENCHMARK(BM_AnimatorStringToHashCrcOnly);

void BM_ControllerGetFloatIDInternalCall(benchmark::State& state)
{
    using ScriptHandle = VeltoEngine::Experimental::Director::PlayableHandle;
    static InternalCall<float(ScriptHandle*, int32_t)> s_Call(
        "VeltoEngine.Experimental.Director.AnimatorControllerPlayable::INTERNAL_CALL_GetFloatID("
        "VeltoEngine.Experimental.Director.PlayableHandle&,System.Int32)");
    const PlayableHandle engine = s_ScriptNativesBenchPlayable->GetHandle();
    // Rewrites the engine handle in the script's layout, node and version. It is taken from the
    // live playable, so the handle check inside the native passes on every call.
    ScriptHandle handle{engine.node, static_cast<int32_t>(engine.version)};
    const auto speed = static_cast<int32_t>(AnimatorTestHash("Speed"));
    for (auto _ : state)
    {
        const float value = s_Call(&handle, speed);
        benchmark::DoNotOptimize(value);
        // An exact comparison is fine because 2.5 has an exact binary form and the value is only
        // read, not computed.
        if (value != 2.5f)
        {
            state.SkipWithError("wrong value");
            break;
        }
    }
}
BENCHMARK(BM_ControllerGetFloatIDInternalCall);

void BM_ControllerGetFloatIDDirect(benchmark::State& state)
{
    const uint32_t speed = AnimatorTestHash("Speed");
    for (auto _ : state)
    {
        // Cleared on every iteration, so a call that leaves the output untouched cannot pass with
        // the value of the previous one.
        float value = 0.0f;
        const int32_t status = s_ScriptNativesBenchPlayable->GetFloat(speed, value);
        benchmark::DoNotOptimize(value);
        if (status != kParameterSucceeded || value != 2.5f)
        {
            state.SkipWithError("wrong value");
            break;
        }
    }
}
BENCHMARK(BM_ControllerGetFloatIDDirect);
} // namespace

void BM_ParticleSystemPlayScript(benchmark::State& state)
{
    // The front element is the root, so Play has the whole tree below it. Starting from a branch
    // would reach 7 systems and fail the check for 50.
    auto* root = static_cast<VeltoEngine::ParticleSystem*>(ScriptWrapperOf(s_ScriptNativesBenchSystems.front()));
    for (auto _ : state)
    {
        const bool answer = root->Play();
        benchmark::DoNotOptimize(answer);
        // False is the expected answer here, so a true result counts as a failure just like a
        // system that does not play.
        if (answer || !ScriptNativesBenchAllPlaying())
        {
            state.SkipWithError("not every system plays");
            break;
        }
    }
}
BENCHMARK(BM_ParticleSystemPlayScript);

void BM_ParticleSystemPlayDirectInternalCalls(benchmark::State& state)
{
    static InternalCall<int32_t(ambrel::EngineObjectWrapper*)> s_Call(
        "VeltoEngine.ParticleSystem::Internal_Play(VeltoEngine.ParticleSystem)");
    // Collected before the loop, so that the baseline times only the 50 calls and not the wrapper
    // lookups.
    std::vector<ambrel::EngineObjectWrapper*> wrappers;
    for (ParticleSystem* system : s_ScriptNativesBenchSystems)
        wrappers.push_back(static_cast<ambrel::EngineObjectWrapper*>(ScriptWrapperOf(system)));
    for (auto _ : state)
    {
        bool answer = false;
        // The call stands on the left of || on purpose: with the operands swapped, the first true
        // answer would skip the calls for the remaining systems.
        for (ambrel::EngineObjectWrapper* wrapper : wrappers)
            answer = (s_Call(wrapper) != 0) || answer;
        benchmark::DoNotOptimize(answer);
        if (answer || !ScriptNativesBenchAllPlaying())
        {
            state.SkipWithError("not every system plays");
            break;
        }
    }
}
BENCHMARK(BM_ParticleSystemPlayDirectInternalCalls);

VeltoEngine::AnimatorStateInfo ScriptNativesBenchStateInfo()
{
    VeltoEngine::AnimatorStateInfo info;
    // Neither 17 nor 23 equals the layer's hash, so a match can only come from m_FullPath. Both
    // state info cases use this same record.
    info.m_Name = 17;
    info.m_Path = 23;
    info.m_FullPath = kScriptNativesBenchLayerHash;
    return info;
}

void BM_StateInfoMatchesName(benchmark::State& state)
{
    const VeltoEngine::AnimatorStateInfo info = ScriptNativesBenchStateInfo();
    Ref<System::String> name = System::String::New(kScriptNativesBenchLayer);
    for (auto _ : state)
    {
        const bool matches = info.MatchesName(name);
        benchmark::DoNotOptimize(matches);
        if (!matches)
        {
            state.SkipWithError("no match");
            break;
        }
    }
}
BENCHMARK(BM_StateInfoMatchesName);

void BM_StateInfoHashAndThreeCompares(benchmark::State& state)
{
    // This cell is separate from the one in BM_AnimatorStringToHashInternalCall, so the case does
    // not depend on that one having run first.
    static InternalCall<int32_t(System::String*)> s_Call("VeltoEngine.Animator::StringToHash(System.String)");
    const VeltoEngine::AnimatorStateInfo info = ScriptNativesBenchStateInfo();
    Ref<System::String> name = System::String::New(kScriptNativesBenchLayer);
    for (auto _ : state)
    {
        const int32_t hash = s_Call(name.Get());
        const bool matches = hash == info.m_FullPath || hash == info.m_Name || hash == info.m_Path;
        benchmark::DoNotOptimize(matches);
        if (!matches)
        {
            state.SkipWithError("no match");
            break;
        }
    }
}
BENCHMARK(BM_StateInfoHashAndThreeCompares);

// Prepare is passed on rather than called here, which leaves it to RunEngineBenchmarks to run the
// set-up.
int main(int argc, char** argv)
{
    return RunEngineBenchmarks(argc, argv, &Prepare);
}
