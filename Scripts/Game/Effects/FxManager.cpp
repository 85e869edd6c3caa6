/*
 * Keeps one clone per configured effect and replays it by identifier. Awake publishes the manager
 * as Instance and then spawns the entries; each entry parents its clone under that Instance and
 * caches the clone's emitters, which later calls use without searching again. PlayAt, SetEmit and
 * SetEmitAt look the entry up in the table and hand over to it. Adopted objects live under the
 * same transform as the clones, so the clean-up methods walk the manager's children and not the
 * table.
 */
#include "Scripts/Game/Effects/FxManager.h"

#include "Scripts/Game/GameSupport.h"
#include "Scripts/VeltoEngine/Debug.h"
#include "Scripts/VeltoEngine/MarkerAttributes.h"
#include "Scripts/VeltoEngine/Transform.h"

namespace tovanix
{
namespace
{
// The engine call returns an untyped array; it is handed back as an array of T, matching the type
// asked for.
template <typename T>
Ref<Array<T>> FxComponentsIn(Ref<VeltoEngine::GameObject> root)
{
    Ref<System::Array> found = root->GetComponentsInternal(TypeOf<T>(), true, true, false, false, nullptr);
    return Ref<Array<T>>::FromObject(found.GetObject());
}

void FxLogError(const char* text)
{
    VeltoEngine::Debug::LogAsError(Ref<System::Object>(System::String::New(text)));
}
} // namespace

// ---- FxEntry ----

void FxEntry::Spawn()
{
    // Returning here leaves instance and emitters null, which is what PlayAt, SetEmit and
    // SetEmitAt test before doing anything.
    if (!VeltoEngine::Object::Exists(prefab))
    {
        FxLogError("An effect of the effect pool has no prefab.");
        return;
    }
    // The position is a placeholder that PlayAt replaces; the prefab's rotation is kept, since
    // playing sets no rotation.
    instance = VeltoEngine::Object::InstantiateAt(prefab, VeltoEngine::Vector3::Zero(),
                                                  prefab->get_transform()->get_rotation());
    // Reads the static instance, so Awake has to set it before any entry spawns.
    instance->get_transform()->SetParent(FxManager::get_Instance()->get_transform());
    emitters = FxManager::EmittersIn(instance);
    animators = FxManager::AnimatorsIn(instance);
    // The clone must outlive its particles: it is replayed, never respawned.
    for (Ref<VeltoEngine::ParticleAnimator> animator : *animators)
        animator->set_autodestruct(false);
    // Works on the cached emitters, so it has to follow their lookup above. From here on particles
    // appear on an explicit burst or after SetEmit(true).
    SetEmit(false);
}

// An entry whose spawn found no prefab (logged then) has no copy to play:
// it plays nothing, so the callers go on without that effect.
void FxEntry::PlayAt(VeltoEngine::Vector3 position)
{
    if (!VeltoEngine::Object::Exists(instance) || emitters.GetObject() == nullptr)
        return;
    // Moving the root carries the emitters below it along and keeps their offsets. There is one
    // clone, so a second call moves the same object again.
    instance->get_transform()->set_position(position);
    for (Ref<VeltoEngine::ParticleEmitter> emitter : *emitters)
        emitter->Emit();
}

void FxEntry::SetEmit(bool emit)
{
    if (emitters.GetObject() == nullptr)
        return;
    for (Ref<VeltoEngine::ParticleEmitter> emitter : *emitters)
        emitter->set_emit(emit);
}

// Unlike PlayAt, this puts each emitter itself at the position, so emitters placed apart in the
// prefab come together there. The move comes first, so newly enabled emission starts at the new
// place.
void FxEntry::SetEmitAt(bool emit, VeltoEngine::Vector3 position)
{
    if (emitters.GetObject() == nullptr)
        return;
    for (Ref<VeltoEngine::ParticleEmitter> emitter : *emitters)
    {
        emitter->get_transform()->set_position(position);
        emitter->set_emit(emit);
    }
}

void FxEntry::DescribeClass(ambrel::ClassBuilder<FxEntry>& c)
{
    constexpr uint32_t kRunTime = ambrel::kFieldPrivate | ambrel::kFieldNotSerialized;
    c.Flags(ambrel::kTypeAttrSerializable)
        .VELTO_FIELD(FxEntry, prefab)
        .VELTO_FIELD(FxEntry, effectId)
        .VELTO_FIELD(FxEntry, instance, kRunTime)
        .VELTO_FIELD(FxEntry, emitters, kRunTime)
        .VELTO_FIELD(FxEntry, animators, kRunTime)
        .VELTO_METHOD(FxEntry, Spawn)
        .VELTO_METHOD(FxEntry, PlayAt)
        .VELTO_METHOD(FxEntry, SetEmit)
        .VELTO_METHOD(FxEntry, SetEmitAt);
}

// ---- FxManager ----

void FxManager::Ctor()
{
    effectById = New<EntryTable>();
}

// Access to the table goes through here, so a manager whose table reference is null gets an empty
// one instead of failing.
Ref<FxManager::EntryTable> FxManager::Entries()
{
    if (effectById.GetObject() == nullptr)
        effectById = New<EntryTable>();
    return effectById;
}

Ref<Array<VeltoEngine::ParticleEmitter>> FxManager::EmittersIn(Ref<VeltoEngine::GameObject> root)
{
    return FxComponentsIn<VeltoEngine::ParticleEmitter>(root);
}

Ref<Array<VeltoEngine::ParticleAnimator>> FxManager::AnimatorsIn(Ref<VeltoEngine::GameObject> root)
{
    return FxComponentsIn<VeltoEngine::ParticleAnimator>(root);
}

void FxManager::SpawnAll()
{
    // The scene data gives an empty array where no effect is configured.
    if (effects.GetObject() == nullptr)
        return;
    Ref<EntryTable> table = Entries();
    // A duplicate identifier raises here: later entries are neither spawned
    // nor registered.
    for (Ref<FxEntry> entry : *effects)
    {
        entry->Spawn();
        // An entry without a prefab is registered too: its identifier is known, so SetEmit on it
        // does nothing rather than raise.
        table->Add(entry->effectId, entry);
    }
}

void FxManager::Awake()
{
    // A second live manager is reported but still takes over below.
    if (HasLiveInstance())
        LogDuplicateInstance(Ref<VeltoEngine::Object>(this));
    // Must come before SpawnAll, because FxEntry::Spawn parents its clone to the current Instance.
    Statics<FxManager>().Instance = Ref<FxManager>(this);
    SpawnAll();
}

void FxManager::PlayAt(int32_t effectId, VeltoEngine::Vector3 position)
{
    Ref<FxEntry> entry;
    // An unknown effect costs the caller nothing but a log line, while the two emission switches
    // below use get_Item and raise.
    if (!Entries()->TryGetValue(effectId, entry))
    {
        FxLogError("The effect pool has no effect with this identifier.");
        return;
    }
    entry->PlayAt(position);
}

void FxManager::SetEmit(int32_t effectId, bool emit)
{
    Entries()->get_Item(effectId)->SetEmit(emit);
}

void FxManager::SetEmitAt(int32_t effectId, bool emit, VeltoEngine::Vector3 position)
{
    Entries()->get_Item(effectId)->SetEmitAt(emit, position);
}

// Moves the object under the manager, where DestroyIdleEmitters can find it by name and Rebuild
// removes it.
void FxManager::Adopt(Ref<VeltoEngine::GameObject> target)
{
    target->get_transform()->SetParent(get_transform());
}

void FxManager::SetEmitInChildren(Ref<VeltoEngine::GameObject> target, bool emit)
{
    // Searches the hierarchy on each call, since the target need not be a pool entry with cached
    // emitters.
    for (Ref<VeltoEngine::ParticleEmitter> emitter : *EmittersIn(target))
        emitter->set_emit(emit);
}

void FxManager::DestroyIdleEmitters(Ref<System::String> childName)
{
    Ref<VeltoEngine::Transform> root = get_transform();
    const int32_t count = root->get_childCount();
    for (int32_t i = 0; i < count; ++i)
    {
        Ref<VeltoEngine::Transform> child = root->GetChild(i);
        Ref<System::String> name = child->get_name();
        // A null childName matches no child, so the call then destroys nothing.
        if (childName.GetObject() == nullptr || !name->ContentEquals(childName.Get()))
            continue;
        // What goes is the object holding the stopped emitter, which may lie below the named
        // child; the child itself stays unless it carries such an emitter.
        for (Ref<VeltoEngine::ParticleEmitter> emitter : *EmittersIn(child->get_gameObject()))
        {
            // Deferred: the child list stays as it is during the walk.
            if (!emitter->get_emit())
                VeltoEngine::Object::DestroyNoDelay(emitter->get_gameObject());
        }
    }
}

void FxManager::Rebuild()
{
    Ref<VeltoEngine::Transform> root = get_transform();
    // Takes adopted objects as well as the pool's clones. It has to finish before SpawnAll, or the
    // new clones would be among the children removed.
    for (int32_t i = root->get_childCount() - 1; i >= 0; --i)
        VeltoEngine::Object::DestroyNoDelay(root->GetChild(i)->get_gameObject());
    // Without this, SpawnAll would add the same identifiers again and raise on the first one.
    Entries()->Clear();
    SpawnAll();
}

void FxManager::DescribeClass(ambrel::ClassBuilder<FxManager>& c)
{
    constexpr uint32_t kStatic = ambrel::kMethodPublic | ambrel::kMethodStatic;
    c.Parent<VeltoEngine::MonoBehaviour>()
        .AttributeWith<VeltoEngine::ComponentMenuPath>(VeltoEngine::NewComponentMenuPath<"Scripts/Managers/FxManager">)
        .Constructor<&FxManager::Ctor>()
        .VELTO_FIELD(FxManager, effects)
        .VELTO_FIELD(FxManager, effectById, ambrel::kFieldPrivate | ambrel::kFieldNotSerialized)
        .StaticField("Instance", &s_Statics.Instance)
        .VELTO_METHOD(FxManager, PlayAt, ambrel::kMethodPublic | ambrel::kMethodVirtual)
        .VELTO_METHOD(FxManager, SetEmit)
        .VELTO_METHOD(FxManager, SetEmitAt)
        .VELTO_METHOD(FxManager, Adopt)
        .VELTO_METHOD(FxManager, SetEmitInChildren, kStatic)
        .VELTO_METHOD(FxManager, DestroyIdleEmitters)
        .VELTO_METHOD(FxManager, Rebuild);
}
} // namespace tovanix
