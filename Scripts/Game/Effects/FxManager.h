#pragma once
// FxManager: the scene's pool of short particle effects. Awake clones every
// configured effect once, under the manager, with continuous emission and
// auto-destruct off; PlayAt moves that one instance to a position and fires
// one burst from each of its emitters. Nothing is created or destroyed while
// playing, and playing allocates nothing.
//
// The manager is also the home of particle objects whose owners go away
// (Adopt after SetEmitInChildren(false)); DestroyIdleEmitters removes those
// whose emitters have stopped. The newest manager is FxManager::Instance
// (never cleared). An unknown identifier is an error logged by PlayAt and
// KeyNotFoundException from SetEmit and SetEmitAt. Main thread only.
#include <cstdint>

#include "Platform/ambrel/Script.h"
#include "Platform/corlib/Dictionary.h"
#include "Scripts/VeltoEngine/GameObject.h"
#include "Scripts/VeltoEngine/MonoBehaviour.h"
#include "Scripts/VeltoEngine/Particles.h"

namespace tovanix
{
class FxEntry : public System::Object
{
public:
    Ref<VeltoEngine::GameObject> prefab;
    int32_t effectId = 0;
    Ref<VeltoEngine::GameObject> instance;
    Ref<Array<VeltoEngine::ParticleEmitter>> emitters;
    Ref<Array<VeltoEngine::ParticleAnimator>> animators;

    // Clones the prefab under the manager; a missing prefab is an error
    // logged and leaves the entry without an instance.
    void Spawn();
    void PlayAt(VeltoEngine::Vector3 position);
    void SetEmit(bool emit);
    void SetEmitAt(bool emit, VeltoEngine::Vector3 position);

    static void DescribeClass(ambrel::ClassBuilder<FxEntry>& c);
};

class FxManager : public VeltoEngine::MonoBehaviour
{
public:
    using EntryTable = System::Collections::Generic::Dictionary<int32_t, FxEntry>;

    Ref<Array<FxEntry>> effects;
    Ref<EntryTable> effectById;

    struct StaticFields
    {
        Ref<FxManager> Instance;
    };
    static inline StaticFields s_Statics;
    static Ref<FxManager> get_Instance() { return Statics<FxManager>().Instance; }
    static bool HasLiveInstance() { return VeltoEngine::Object::Exists(get_Instance()); }

    void Ctor();
    void Awake();
    // Virtual so that a recording pool can stand in for it.
    virtual void PlayAt(int32_t effectId, VeltoEngine::Vector3 position);
    void SetEmit(int32_t effectId, bool emit);
    void SetEmitAt(int32_t effectId, bool emit, VeltoEngine::Vector3 position);
    void Adopt(Ref<VeltoEngine::GameObject> target);
    static void SetEmitInChildren(Ref<VeltoEngine::GameObject> target, bool emit);
    // Destroys (deferred) the objects of stopped emitters below the direct
    // children named childName (ordinal comparison).
    void DestroyIdleEmitters(Ref<System::String> childName);
    // Discards every child and spawns all effects again.
    void Rebuild();

    // The particle emitters and animators in the hierarchy (active objects).
    static Ref<Array<VeltoEngine::ParticleEmitter>> EmittersIn(Ref<VeltoEngine::GameObject> root);
    static Ref<Array<VeltoEngine::ParticleAnimator>> AnimatorsIn(Ref<VeltoEngine::GameObject> root);

    static void DescribeClass(ambrel::ClassBuilder<FxManager>& c);

private:
    Ref<EntryTable> Entries();
    void SpawnAll();
};
} // namespace tovanix
