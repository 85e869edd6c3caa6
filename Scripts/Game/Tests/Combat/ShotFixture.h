#pragma once
// A running battle with what the towers' shots need: bare towers and
// weapons (never awake, so no reload runs), monsters standing still at
// chosen points, prefabs with real meshes (shots size their hits from
// renderer bounds), anchor prefabs with a tail and a head child, and a
// recording effect pool. Shots are made like engine instances: their fields
// are set before their creation hook runs.
#include <functional>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/RecordingGfxDevice.h"
#include "Scripts/Game/Combat/Tower.h"
#include "Scripts/Game/Combat/TowerBullet.h"
#include "Scripts/Game/Combat/TowerWeapon.h"
#include "Scripts/Game/Effects/FxManager.h"
#include "Scripts/Game/Tests/Combat/EnemyFixture.h"
#include "Scripts/VeltoEngine/Mesh.h"

namespace GameTests
{
// Records every effect played, by id and position.
class FxDouble : public tovanix::FxManager
{
public:
    struct Play
    {
        int32_t id;
        VeltoEngine::Vector3 at;
    };
    static inline std::vector<Play> s_Plays;

    void Awake() { Statics<tovanix::FxManager>().Instance = Ref<tovanix::FxManager>(this); }
    void PlayAt(int32_t effectId, VeltoEngine::Vector3 position) override { s_Plays.push_back({effectId, position}); }
};

class ShotFixture : public EnemyFixture
{
protected:
    void SetUp() override;
    void TearDown() override;

    Ref<tovanix::Tower> MakeTower(int32_t type, VeltoEngine::Vector3 position = V(0.0f, 0.0f, 0.0f));
    // Damage and the three shot parameters; offset zero, slow factor 1.
    Ref<tovanix::TowerWeapon> MakeWeapon(float damage, float paramA, float paramB, float paramC);
    // A shot object set up by `configure` before its creation hook runs.
    template <typename T>
    Ref<T> MakeShot(const std::function<void(Ref<T>)>& configure = nullptr)
    {
        GameObject* object = MakeObject("Shot", m_Root);
        m_Trees.push_back(object->GetInstanceID());
        ScriptObject(object)->SetActive(false);
        Ref<T> shot = ScriptOf<T>(AddScript<T>(*object));
        if (configure)
            configure(shot);
        ScriptObject(object)->SetActive(true);
        return shot;
    }
    // A prefab whose renderer's world bounds reach halfExtent on every axis.
    Ref<VeltoEngine::GameObject> MakeMeshPrefab(const std::string& name, float halfExtent);
    // A mesh filter on the object whose mesh has the vertex count, with
    // texture coordinates and colours (a strip of two rows).
    Ref<VeltoEngine::Mesh> AddStripMesh(Ref<VeltoEngine::GameObject> object, int32_t vertexCount);
    // A prefab with a child "Tail" holding a child "Head".
    Ref<VeltoEngine::GameObject> MakeAnchorPrefab(const std::string& name);
    // A monster of the kind standing still at the point (speed 0), with the
    // health and hit radius given.
    Ref<tovanix::Monster> MonsterAt(VeltoEngine::Vector3 position, int32_t kind = 0, float health = 100.0f,
                                    float radius = 0.5f);
    // Every clock step lasts `delta` seconds from now on.
    static void SetStepTime(float delta);
    static std::vector<FxDouble::Play>& Plays() { return FxDouble::s_Plays; }
    static bool Has(const std::string& call);

    RecordingGfxDevice m_Device;
    int32_t m_MonsterCount = 0;
    // Objects whose whole hierarchy goes at tear-down.
    std::vector<InstanceID> m_Trees;
};
} // namespace GameTests
