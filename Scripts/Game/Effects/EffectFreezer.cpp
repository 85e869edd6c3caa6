/*
 * Switches components off by kind and records each one changed in static containers, which the
 * restore then walks and replaces. Emitters, animations and scripts are disabled, but trails stay
 * enabled and have their time stretched, so their memory is a dictionary of old times. Freezing
 * and restoring run the same four passes in the same order. The containers must exist before any
 * pass or Forget runs.
 */
#include "Scripts/Game/Effects/EffectFreezer.h"

#include "Scripts/VeltoEngine/GameObject.h"

namespace tovanix
{
namespace
{
// The search result is typed as an array of the base Object; viewing it as an array of T lets
// callers use T's methods without casting each element.
template <typename T>
Ref<Array<T>> FreezerFindAll()
{
    Ref<Array<VeltoEngine::Object>> found = VeltoEngine::Object::FindObjectsOfType(TypeOf<T>());
    return Ref<Array<T>>::FromObject(found.GetObject());
}

// Re-enables the remembered components, last first. The list is detached
// before the walk: an enabled script's OnEnable may freeze again or forget,
// and what it records then must survive this restore.
template <typename List>
void FreezerRestore(Ref<List>& memory)
{
    // The parameter refers to the static field itself, so this local reference is what keeps the
    // old list alive once the field gets a new one.
    Ref<List> list = memory;
    memory = New<List>();
    for (int32_t i = list->get_Count() - 1; i >= 0; --i)
    {
        auto component = list->get_Item(i);
        if (VeltoEngine::Object::Exists(component))
            component->set_enabled(true);
    }
}
} // namespace

void EffectFreezer::StaticConstructor()
{
    // Created up front because the passes and Forget use these containers without a null check.
    s_Statics.frozenEmitters = New<EmitterList>();
    s_Statics.frozenBehaviours = New<BehaviourList>();
    s_Statics.frozenScripts = New<ScriptList>();
    s_Statics.frozenTrailTimes = New<TrailTimes>();
}

void EffectFreezer::SetFrozen(bool frozen)
{
    const bool restore = !frozen;
    // On restore, emitters and animations are back before any script's OnEnable runs from the
    // third pass, while trails still have their long time then.
    SwitchEmitters(restore);
    SwitchBehaviours(restore);
    SwitchScripts(restore);
    SwitchTrails(restore);
}

// After this a restore finds nothing: components disabled by a freeze stay disabled and trails
// keep the long time. Called during a restore, it clears the fresh container, not the one being
// walked.
void EffectFreezer::Forget()
{
    auto& statics = Statics<EffectFreezer>();
    statics.frozenEmitters->Clear();
    statics.frozenBehaviours->Clear();
    statics.frozenScripts->Clear();
    statics.frozenTrailTimes->Clear();
}

void EffectFreezer::SwitchEmitters(bool restore)
{
    auto& statics = Statics<EffectFreezer>();
    if (restore)
    {
        FreezerRestore(statics.frozenEmitters);
        return;
    }
    for (Ref<VeltoEngine::ParticleEmitter> emitter : *FreezerFindAll<VeltoEngine::ParticleEmitter>())
    {
        // Skipping disabled emitters keeps those that were off beforehand out of the list, and
        // stops a second freeze from recording the same one twice.
        if (!emitter->get_enabled())
            continue;
        emitter->set_enabled(false);
        statics.frozenEmitters->Add(emitter);
    }
}

void EffectFreezer::SwitchBehaviours(bool restore)
{
    auto& statics = Statics<EffectFreezer>();
    if (restore)
    {
        FreezerRestore(statics.frozenBehaviours);
        return;
    }
    for (Ref<VeltoEngine::Animation> animation : *FreezerFindAll<VeltoEngine::Animation>())
    {
        // Same rule as for emitters: what is already off is not remembered, so a restore will not
        // turn it on.
        if (!animation->get_enabled())
            continue;
        animation->set_enabled(false);
        statics.frozenBehaviours->Add(animation);
    }
}

void EffectFreezer::SwitchScripts(bool restore)
{
    auto& statics = Statics<EffectFreezer>();
    if (restore)
    {
        FreezerRestore(statics.frozenScripts);
        return;
    }
    for (Ref<VeltoEngine::MonoBehaviour> script : *FreezerFindAll<VeltoEngine::MonoBehaviour>())
    {
        // A script disabled by an earlier one's OnDisable is not switched.
        if (!VeltoEngine::Object::Exists(script) || !script->get_enabled())
            continue;
        // The layer is that of the game object, so all its scripts are exempt. The other passes
        // have no such test and freeze emitters, animations and trails on this layer too.
        if (script->get_gameObject()->get_layer() == kUnfrozenLayer)
            continue;
        script->set_enabled(false);
        statics.frozenScripts->Add(script);
    }
}

void EffectFreezer::SwitchTrails(bool restore)
{
    auto& statics = Statics<EffectFreezer>();
    if (restore)
    {
        Ref<TrailTimes> times = statics.frozenTrailTimes;
        // Swapped before the walk, as in FreezerRestore, so a trail recorded meanwhile goes into
        // the new dictionary and the enumeration is not disturbed.
        statics.frozenTrailTimes = New<TrailTimes>();
        for (auto entry : *times)
            if (VeltoEngine::Object::Exists(entry.key))
                entry.key->set_time(entry.value);
        return;
    }
    for (Ref<VeltoEngine::TrailRenderer> trail : *FreezerFindAll<VeltoEngine::TrailRenderer>())
    {
        if (!trail->get_enabled())
            continue;
        // Frozen already: its earlier time is the one to give back.
        if (statics.frozenTrailTimes->ContainsKey(trail))
            continue;
        // The time must be read before it is overwritten: a trail of 0.5 seconds stores 0.5 and
        // only then gets the long time.
        statics.frozenTrailTimes->Add(trail, trail->get_time());
        trail->set_time(kFrozenTrailTime);
    }
}

void EffectFreezer::DescribeClass(ambrel::ClassBuilder<EffectFreezer>& c)
{
    constexpr uint32_t kPrivateStatic = ambrel::kFieldPrivate | ambrel::kFieldStatic;
    constexpr uint32_t kStatic = ambrel::kMethodPublic | ambrel::kMethodStatic;
    c.StaticField("frozenEmitters", &s_Statics.frozenEmitters, kPrivateStatic)
        .StaticField("frozenBehaviours", &s_Statics.frozenBehaviours, kPrivateStatic)
        .StaticField("frozenScripts", &s_Statics.frozenScripts, kPrivateStatic)
        .StaticField("frozenTrailTimes", &s_Statics.frozenTrailTimes, kPrivateStatic)
        .StaticConstructor<&EffectFreezer::StaticConstructor>()
        .VELTO_METHOD(EffectFreezer, SetFrozen, kStatic)
        .VELTO_METHOD(EffectFreezer, Forget, kStatic);
}
} // namespace tovanix
