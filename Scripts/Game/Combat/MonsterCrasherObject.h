#pragma once
// tovanix.MonsterCrasherObject: the vehicle of the monster crasher. It is
// handed the path of the monster that dropped the pickup, follows the
// path's random continuations to the end of the route and drives it
// backwards, running over the monsters it meets and spending a damage pool
// on them; when the pool is used up, or at the start of the route, it plays
// its crash clip and removes itself. A crasher without a path stays where
// it is. Main thread only.
#include <cstdint>

#include "Platform/corlib/Delegate.h"
#include "Scripts/Game/Combat/MonsterManager.h"
#include "Scripts/Game/Combat/RNS.h"
#include "Scripts/Game/Flow/GameClock.h"
#include "Scripts/VeltoEngine/Audio.h"
#include "Scripts/VeltoEngine/MonoBehaviour.h"
#include "Scripts/VeltoEngine/Transform.h"

namespace tovanix
{
class MonsterCrasherObject : public VeltoEngine::MonoBehaviour
{
public:
    static constexpr const char* kCrashClip = "Crash";
    // Random continuations followed at most this many times: a cycle of
    // paths each continuing into the other would never end.
    static constexpr int32_t kMaxHandOvers = 64;
    static constexpr float kStartProgress = 0.05f;

    float speed = 5.0f;
    float radius = 1.0f;
    float power = 10.0f;
    float progress = 1.0f;
    Ref<RNS> path;
    Ref<MonsterManager::DistanceList> hits;
    VeltoEngine::Vector3 position{};
    int32_t state = 0;
    Ref<VeltoEngine::Transform> cachedTransform;
    Ref<VeltoEngine::AudioSource> audio;
    Ref<GameClockHandler> tickHandler;
    Ref<System::Action<bool>> pauseHandler;

    void Awake();
    void OnDestroy() { Unsubscribe(); }
    void Unsubscribe();
    void SetPath(Ref<RNS> p);
    Ref<RNS> GetPath() { return path; }
    void Crash();
    int32_t GetState() { return state; }
    void Tick();
    void OnPauseChanged(bool paused);

    // The editor's wire sphere of the crasher's reach, at its transform.
    void DrawGizmos();

    static void DescribeClass(ambrel::ClassBuilder<MonsterCrasherObject>& c);

private:
    void Drive(float dt);
    void RunOver();
    void Finish();
};
} // namespace tovanix
