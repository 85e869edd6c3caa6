#pragma once
// tovanix.PathStrip: a textured ribbon along an RNS path (the road between
// two stages of the level-select world). Showing it scrolls the texture in
// from the path's start (the main texture's offset is (reveal - 1, 0));
// hiding runs the reveal back. While showing or shown, every other control
// point of the path bobs on a sine wave and the path is rebuilt from its
// children: the moved children are the path's own, which every other user of
// the path sees, and they keep the last wave's positions while hidden.
// The strip layout is SwayingStrips.h's; only positions and one material
// offset change per frame. Main thread only.
#include <cstdint>

#include "Scripts/Game/Combat/RNS.h"
#include "Scripts/Game/Effects/SwayingStrips.h"
#include "Scripts/VeltoEngine/Renderer.h"
#include "Scripts/VeltoEngine/Transform.h"

namespace tovanix
{
class PathStrip : public VeltoEngine::MonoBehaviour
{
public:
    float halfWidth = 2.0f;
    int32_t segments = 6;
    float waveAmplitude = 0.075f;
    float showSwaySpeed = 2.0f;
    float hideSwaySpeed = 20.0f;
    float showDuration = 2.0f;
    float hideDuration = 0.2f;
    Ref<VeltoEngine::AnimationCurve> revealCurve;
    Ref<VeltoEngine::AnimationCurve> widthCurve;
    Ref<RNS> path;
    float transitionTime = 0.0f;
    float swayAmplitude = 0.0f;
    float segmentLength = 0.0f;
    float wavePhaseStep = 0.0f;
    float swaySpeed = 0.0f;
    int32_t state = kStripHidden;
    float reveal = 0.0f;
    float pathStep = 1.0f;
    VeltoEngine::Vector3 sideVector{};
    Ref<Array<VeltoEngine::Vector3>> restPoints;
    float waveTime = 0.0f;
    Ref<VeltoEngine::Transform> ownTransform;
    Ref<StripMesh> strip;

    void Start() { BuildStrip(); }
    void Update();
    // A reversal keeps the fraction of the transition reached; a repeat of
    // the current direction changes nothing.
    void Show(bool show);
    bool IsShown() { return state == kStripShowing || state == kStripShown; }
    // The swaying build over the strip's own fields; the strip's own cycle
    // never calls it.
    void Sway();

    static void DescribeClass(ambrel::ClassBuilder<PathStrip>& c);

private:
    void BuildStrip();
    void FollowPath();
    void ApplyReveal();
    void WavePath();
};
} // namespace tovanix
