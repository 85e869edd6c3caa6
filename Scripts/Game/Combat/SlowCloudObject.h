#pragma once
// tovanix.SlowCloudObject: a slow cloud living in a scene. It is steered by
// the device's tilt and gives every monster under it the area slow on every
// frame; at the end of its lifetime its particle child fades out in the
// effect pool, it reports its end and destroys itself. The slow cloud
// power-up only reads its slow settings. Main thread only.
#include <cstdint>

#include "Scripts/Game/Combat/MonsterManager.h"
#include "Scripts/VeltoEngine/MonoBehaviour.h"
#include "Scripts/VeltoEngine/Quaternion.h"

namespace tovanix
{
class SlowCloudObject : public VeltoEngine::MonoBehaviour
{
public:
    float lifetime = 10.0f;
    float slowFactor = 0.75f;
    float slowTime = 1.0f;
    VeltoEngine::Vector3 offset{0.0f, 0.0f, 0.0f};
    float tiltSpeed = 1.5f;
    VeltoEngine::Vector3 target{};
    VeltoEngine::Vector3 position{};
    Ref<MonsterManager::DistanceList> hits;
    VeltoEngine::Vector3 topLeft{};
    VeltoEngine::Vector3 bottomRight{};
    VeltoEngine::Vector3 tilt{};
    VeltoEngine::Quaternion calibration = VeltoEngine::Quaternion::Identity();
    int32_t orientation = 0;

    void Start() { Init(); }
    void Init();
    void Update();

    static void DescribeClass(ambrel::ClassBuilder<SlowCloudObject>& c);
};
} // namespace tovanix
