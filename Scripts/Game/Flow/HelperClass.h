#pragma once
// tovanix.HelperClass: the battlefield's depth-height rule. Under the
// top-down camera an object lower on the screen (smaller world z) is lifted
// in y so it draws over those behind it. One instance sits in the battle
// scene; Instance is the last awakened one. The tilt, search and saving
// helpers come with the input and battle-saving code.
#include "Platform/ambrel/Script.h"
#include "Scripts/VeltoEngine/MonoBehaviour.h"
#include "Scripts/VeltoEngine/Transform.h"

namespace tovanix
{
class HelperClass : public VeltoEngine::MonoBehaviour
{
public:
    float baseHeight = 0.1f;
    float heightRange = 0.3f;
    float depthRange = 10.0f;
    float middleDepth = 5.0f;

    struct StaticFields
    {
        Ref<HelperClass> Instance;
    };
    static inline StaticFields s_Statics;
    static Ref<HelperClass> get_Instance() { return Statics<HelperClass>().Instance; }

    void Awake();
    // baseHeight + heightRange * (middleDepth - z) / depthRange.
    float DepthHeightAt(float z) { return baseHeight + heightRange * (middleDepth - z) / depthRange; }
    void ApplyDepthHeight(VeltoEngine::Vector3& position) { position.y = DepthHeightAt(position.z); }
    VeltoEngine::Vector3 DepthHeight(VeltoEngine::Vector3 position);
    void ApplyDepthHeightToTransform(Ref<VeltoEngine::Transform> transform);
    float DepthHeightOf(Ref<VeltoEngine::Transform> transform);

    static void DescribeClass(ambrel::ClassBuilder<HelperClass>& c);
};
} // namespace tovanix
