#pragma once
// EffectFreezer stops what would keep moving on screen while play stands
// still, and puts it back: every enabled particle emitter, legacy animation
// component and script component (except those on kUnfrozenLayer) is
// disabled, and every enabled trail renderer keeps its points for
// kFrozenTrailTime seconds. It remembers exactly what it changed and restores
// only that: objects destroyed meanwhile are skipped, objects that were
// already disabled stay disabled, objects created while frozen are left
// alone. A second freeze adds what the first did not catch.
//
// A static service with no per-frame work; main thread only. The level's
// pause freezes and its resume restores; leaving a paused battle restores
// first, so that what outlives the scene runs again.
#include <cstdint>

#include "Platform/ambrel/Script.h"
#include "Platform/corlib/Dictionary.h"
#include "Platform/corlib/List.h"
#include "Scripts/VeltoEngine/Animation.h"
#include "Scripts/VeltoEngine/MonoBehaviour.h"
#include "Scripts/VeltoEngine/Particles.h"
#include "Scripts/VeltoEngine/Renderer.h"

namespace tovanix
{
class EffectFreezer : public System::Object
{
public:
    using EmitterList = System::Collections::Generic::List<VeltoEngine::ParticleEmitter>;
    using BehaviourList = System::Collections::Generic::List<VeltoEngine::Animation>;
    using ScriptList = System::Collections::Generic::List<VeltoEngine::MonoBehaviour>;
    using TrailTimes = System::Collections::Generic::Dictionary<VeltoEngine::TrailRenderer, float>;

    // Scripts on this layer (the pause screen's) keep running.
    static constexpr int32_t kUnfrozenLayer = 8;
    static constexpr float kFrozenTrailTime = 100000000.0f;

    struct StaticFields
    {
        Ref<EmitterList> frozenEmitters;
        Ref<BehaviourList> frozenBehaviours;
        Ref<ScriptList> frozenScripts;
        Ref<TrailTimes> frozenTrailTimes;
    };
    static inline StaticFields s_Statics;
    static void StaticConstructor();

    // True freezes, false restores.
    static void SetFrozen(bool frozen);
    // Empties the memories without restoring anything.
    static void Forget();

    static void SwitchEmitters(bool restore);
    static void SwitchBehaviours(bool restore);
    static void SwitchScripts(bool restore);
    static void SwitchTrails(bool restore);

    static void DescribeClass(ambrel::ClassBuilder<EffectFreezer>& c);
};
} // namespace tovanix
