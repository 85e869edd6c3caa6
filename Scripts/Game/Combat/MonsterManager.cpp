#include "Scripts/Game/Combat/MonsterManager.h"

#include <cmath>

#include "Scripts/Game/Combat/Tower.h"
#include "Scripts/Game/Combat/Wave.h"
#include "Scripts/Game/Flow/FlowServices.h"
#include "Scripts/Game/Flow/GameStatus.h"
#include "Scripts/Game/Flow/WaveManager.h"
#include "Scripts/Game/GameSupport.h"
#include "Scripts/Game/Progress/SaveManager.h"
#include "Scripts/VeltoEngine/Debug.h"
#include "Scripts/VeltoEngine/Random.h"
#include "Scripts/VeltoEngine/Transform.h"

namespace tovanix
{
namespace
{
using VeltoEngine::Vector3;

constexpr const char* kMonsterCountKey = "MonsterCount";
constexpr const char* kMonsterKeyPrefix = "Monster_";

Ref<System::String> MonsterSaveKey(int32_t index)
{
    return Text(std::string(kMonsterKeyPrefix) + std::to_string(index));
}

bool MonsterSameText(Ref<System::String> a, Ref<System::String> b)
{
    return a.GetObject() != nullptr && b.GetObject() != nullptr && a->ContentEquals(b.Get());
}

float SquaredDistance3(Vector3 a, Vector3 b)
{
    const float x = a.x - b.x;
    const float y = a.y - b.y;
    const float z = a.z - b.z;
    return x * x + y * y + z * z;
}
} // namespace

Ref<MonsterDistance> MonsterDistance::Make(float sqrDistance, Ref<Monster> monster)
{
    Ref<MonsterDistance> record = New<MonsterDistance>();
    record->sqrDistance = sqrDistance;
    record->monster = monster;
    return record;
}

void MonsterDistance::DescribeClass(ambrel::ClassBuilder<MonsterDistance>& c)
{
    c.VELTO_FIELD(MonsterDistance, sqrDistance).VELTO_FIELD(MonsterDistance, monster);
}

int32_t MonsterDistanceComparer::Compare(Ref<MonsterDistance> a, Ref<MonsterDistance> b)
{
    return MonsterProgressComparer::CompareMonsters(a->monster.Get(), b->monster.Get());
}

void MonsterDistanceComparer::DescribeClass(ambrel::ClassBuilder<MonsterDistanceComparer>& c)
{
    c.VELTO_METHOD(MonsterDistanceComparer, Compare);
}

int32_t MonsterHeightComparer::Compare(Ref<Monster> a, Ref<Monster> b)
{
    const float ya = a->GetCenter().y;
    const float yb = b->GetCenter().y;
    if (ya < yb)
        return -1;
    if (ya > yb)
        return 1;
    return 0;
}

void MonsterHeightComparer::DescribeClass(ambrel::ClassBuilder<MonsterHeightComparer>& c)
{
    c.VELTO_METHOD(MonsterHeightComparer, Compare);
}

void MonsterManager::EnsureLists()
{
    if (active.GetObject() == nullptr)
        active = New<MonsterList>();
    if (pool.GetObject() == nullptr)
        pool = New<MonsterList>();
    if (dying.GetObject() == nullptr)
        dying = New<MonsterList>();
    if (distanceComparer.GetObject() == nullptr)
        distanceComparer = New<MonsterDistanceComparer>();
    if (heightComparer.GetObject() == nullptr)
        heightComparer = New<MonsterHeightComparer>();
}

void MonsterManager::Register()
{
    EnsureLists();
    StaticFields& statics = Statics<MonsterManager>();
    if (VeltoEngine::Object::Exists(statics.Instance))
        LogDuplicateInstance(Ref<VeltoEngine::Object>(this));
    statics.Instance = Ref<MonsterManager>(this);
    GameStatus::add_PauseChanged(
        GameStatusPauseHandler::Create<&MonsterManager::OnPauseChanged>(Ref<MonsterManager>(this)));
}

void MonsterManager::Unregister()
{
    GameStatus::remove_PauseChanged(
        GameStatusPauseHandler::Create<&MonsterManager::OnPauseChanged>(Ref<MonsterManager>(this)));
}

void MonsterManager::OnPauseChanged(bool)
{
    ready = true;
}

void MonsterManager::Add(Ref<Monster> monster)
{
    EnsureLists();
    active->Add(monster);
}

void MonsterManager::AddObject(Ref<VeltoEngine::GameObject> monster)
{
    Add(monster->GetComponent<Monster>());
}

void MonsterManager::Remove(Ref<Monster> monster)
{
    EnsureLists();
    active->Remove(monster);
}

void MonsterManager::RemoveObject(Ref<VeltoEngine::GameObject> monster)
{
    Remove(monster->GetComponent<Monster>());
}

Ref<Monster> MonsterManager::GetRandom()
{
    EnsureLists();
    if (active->Count() == 0)
        return nullptr;
    return (*active)[VeltoEngine::Random::RangeInt(0, active->Count())];
}

Ref<Monster> MonsterManager::Spawn(Ref<VeltoEngine::GameObject> prefab, Vector3 position,
                                   VeltoEngine::Quaternion rotation)
{
    EnsureLists();
    if (pool->Count() == 0)
    {
        Ref<VeltoEngine::GameObject> copy = VeltoEngine::Object::InstantiateAt(prefab, position, rotation);
        return copy->GetComponent<Monster>();
    }
    Ref<Monster> monster = (*pool)[0];
    pool->RemoveAt(0);
    monster->get_gameObject()->SetActive(true);
    Ref<VeltoEngine::Transform> transform = monster->get_transform();
    transform->set_position(position);
    transform->set_rotation(rotation);
    transform->set_localScale(prefab->get_transform()->get_localScale());
    monster->ResetFromTemplate(prefab->GetComponent<Monster>(), prefab->GetComponent<ScaleObjGrow>());
    return monster;
}

void MonsterManager::AddDying(Ref<Monster> monster)
{
    EnsureLists();
    active->Remove(monster);
    dying->Add(monster);
}

void MonsterManager::RemoveDying(Ref<Monster> monster)
{
    EnsureLists();
    dying->Remove(monster);
}

void MonsterManager::TickList(MonsterList* list, bool late)
{
    // Visit the monsters present when the pass starts, each once: a monster
    // that leaves the list during its own step is not followed by a skip.
    int32_t toVisit = list->Count();
    for (int32_t index = 0; toVisit > 0 && index < list->Count(); --toVisit)
    {
        Ref<Monster> monster = (*list)[index];
        if (late)
            monster->LateTick();
        else
            monster->Tick();
        if (index < list->Count() && (*list)[index].GetObject() == monster.GetObject())
            ++index;
    }
}

void MonsterManager::TickAll()
{
    EnsureLists();
    Ref<MonsterList> live = active;
    TickList(live.Get(), false);
    Ref<MonsterList> leaving = dying;
    TickList(leaving.Get(), false);
}

void MonsterManager::LateTickAll()
{
    EnsureLists();
    Ref<MonsterList> live = active;
    TickList(live.Get(), true);
}

void MonsterManager::LeaveField(Ref<Monster> monster)
{
    monster->DropGems();
    if (monster->IsBoss())
    {
        VeltoEngine::Object::Destroy(monster->get_gameObject(), 0.0f);
        return;
    }
    monster->get_gameObject()->SetActive(false);
    pool->Add(monster);
}

void MonsterManager::Release(Ref<Monster> monster)
{
    EnsureLists();
    active->Remove(monster);
    LeaveField(monster);
}

void MonsterManager::ReleaseAll()
{
    EnsureLists();
    for (MonsterList* list : {active.Get(), dying.Get()})
    {
        for (int32_t index = list->Count() - 1; index >= 0; --index)
        {
            if (index >= list->Count())
                continue; // a monster's leaving removed others
            Ref<Monster> monster = (*list)[index];
            LeaveField(monster);
            list->Remove(monster);
        }
    }
}

void MonsterManager::HopAll()
{
    EnsureLists();
    for (int32_t index = 0; index < active->Count(); ++index)
    {
        Ref<Monster> monster = (*active)[index];
        monster->StartHop();
    }
}

float MonsterManager::GroundDistanceInRange(Monster* monster, Vector3 point, float range)
{
    const Vector3 centre = monster->GetCenter();
    const float x = centre.x - point.x;
    const float z = centre.z - point.z;
    // The point is lifted to the monster's height: only x and z count.
    const float squared = x * x + 0.0f * 0.0f + z * z;
    const float reach = monster->GetRadius() + range;
    return squared < reach * reach ? squared : -1.0f;
}

Ref<Monster> MonsterManager::GetNearest(Vector3 point)
{
    EnsureLists();
    Ref<Monster> best;
    float bestDistance = 0.0f;
    for (int32_t i = 0; i < active->Count(); ++i)
    {
        Monster* monster = (*active)[i].Get();
        const float distance = SquaredDistance3(monster->GetCenter(), point);
        if (best.GetObject() == nullptr || distance < bestDistance)
        {
            best = (*active)[i];
            bestDistance = distance;
        }
    }
    return best;
}

Ref<Monster> MonsterManager::GetNearestGemTarget(Vector3 point)
{
    EnsureLists();
    Ref<Monster> best;
    float bestDistance = 100000.0f;
    for (int32_t i = 0; i < active->Count(); ++i)
    {
        Monster* monster = (*active)[i].Get();
        if (!monster->IsGemTarget() || monster->IsCarryingGems())
            continue;
        const float distance = SquaredDistance3(monster->GetCenter(), point);
        if (distance < bestDistance)
        {
            best = (*active)[i];
            bestDistance = distance;
        }
    }
    return best;
}

Ref<Monster> MonsterManager::GetFurthestInRange(Ref<Tower> tower, Vector3 point, float range)
{
    EnsureLists();
    Ref<Monster> best;
    for (int32_t i = 0; i < active->Count(); ++i)
    {
        Ref<Monster> monster = (*active)[i];
        if (!tower->CanTarget(monster) || GroundDistanceInRange(monster.Get(), point, range) < 0.0f)
            continue;
        if (best.GetObject() == nullptr || monster->GetProgress() > best->GetProgress())
            best = monster;
    }
    return best;
}

void MonsterManager::CollectInRange(Ref<DistanceList> out, Vector3 point, float range)
{
    EnsureLists();
    out->Clear();
    for (int32_t i = 0; i < active->Count(); ++i)
    {
        const float distance = GroundDistanceInRange((*active)[i].Get(), point, range);
        if (distance >= 0.0f)
            out->Add(MonsterDistance::Make(distance, (*active)[i]));
    }
}

void MonsterManager::SortByProgress(DistanceList* list)
{
    // Insertion sort: no allocation, and the lists are short.
    for (int32_t i = 1; i < list->Count(); ++i)
    {
        Ref<MonsterDistance> item = (*list)[i];
        int32_t j = i - 1;
        while (j >= 0 && distanceComparer->Compare((*list)[j], item) > 0)
        {
            (*list)[j + 1] = (*list)[j];
            --j;
        }
        (*list)[j + 1] = item;
    }
}

void MonsterManager::CollectInRangeSorted(Ref<DistanceList> out, Vector3 point, float range)
{
    CollectInRange(out, point, range);
    if (out->Count() >= 2)
        SortByProgress(out.Get());
}

void MonsterManager::CollectTargetsInRange(Ref<DistanceList> out, Ref<Tower> tower, Vector3 point, float range)
{
    EnsureLists();
    out->Clear();
    for (int32_t i = 0; i < active->Count(); ++i)
    {
        Ref<Monster> monster = (*active)[i];
        if (!tower->CanTarget(monster))
            continue;
        const float distance = GroundDistanceInRange(monster.Get(), point, range);
        if (distance >= 0.0f)
            out->Add(MonsterDistance::Make(distance, monster));
    }
    if (out->Count() >= 2)
        SortByProgress(out.Get());
}

void MonsterManager::CollectUnclaimedInRange(Ref<DistanceList> out, Vector3 point, float range)
{
    EnsureLists();
    out->Clear();
    for (int32_t i = 0; i < active->Count(); ++i)
    {
        Ref<Monster> monster = (*active)[i];
        if (monster->IsGemTarget())
            continue;
        const float distance = GroundDistanceInRange(monster.Get(), point, range);
        if (distance >= 0.0f)
            out->Add(MonsterDistance::Make(distance, monster));
    }
}

bool MonsterManager::AnyTargetInRange(Ref<Tower> tower, Vector3 point, float range)
{
    EnsureLists();
    for (int32_t i = 0; i < active->Count(); ++i)
    {
        Ref<Monster> monster = (*active)[i];
        if (tower->CanTarget(monster) && GroundDistanceInRange(monster.Get(), point, range) >= 0.0f)
            return true;
    }
    return false;
}

bool MonsterManager::IsNearSegment(Monster* monster, Vector3 start, Vector3 end)
{
    const Vector3 centre = monster->GetCenter();
    const float abx = end.x - start.x;
    const float abz = end.z - start.z;
    const float apx = centre.x - start.x;
    const float apz = centre.z - start.z;
    const float lengthSquared = abx * abx + abz * abz;
    float t = lengthSquared > 0.0f ? (apx * abx + apz * abz) / lengthSquared : 0.0f;
    t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
    const float dx = centre.x - (start.x + abx * t);
    const float dz = centre.z - (start.z + abz * t);
    const float r = monster->GetRadius();
    return dx * dx + dz * dz <= r * r;
}

void MonsterManager::CollectAlongSegment(Ref<DistanceList> out, Vector3 start, Vector3 end)
{
    EnsureLists();
    out->Clear();
    for (int32_t i = 0; i < active->Count(); ++i)
        if (IsNearSegment((*active)[i].Get(), start, end))
            out->Add(MonsterDistance::Make(0.0f, (*active)[i]));
}

bool MonsterManager::AnyAlongSegment(Ref<DistanceList> monsters, Vector3 start, Vector3 end)
{
    for (int32_t i = 0; i < monsters->Count(); ++i)
        if (IsNearSegment((*monsters)[i]->monster.Get(), start, end))
            return true;
    return false;
}

VeltoEngine::Vector2 MonsterManager::ClosestPointOnSegment(VeltoEngine::Vector2 start, VeltoEngine::Vector2 end,
                                                           VeltoEngine::Vector2 point)
{
    const float dx = end.x - start.x;
    const float dy = end.y - start.y;
    const float length = std::sqrt(dx * dx + dy * dy);
    if (!(length > 0.0f))
    {
        VeltoEngine::Debug::LogAsError(Text("Closest point asked of a segment of zero length"));
        return VeltoEngine::Vector2(0.0f, 0.0f);
    }
    const float ux = dx / length;
    const float uy = dy / length;
    const float m = (point.x - start.x) * ux + (point.y - start.y) * uy;
    if (m <= 0.0f)
        return start;
    if (m >= length)
        return end;
    return VeltoEngine::Vector2(start.x + ux * m, start.y + uy * m);
}

void MonsterManager::SlowAll(float time, float factor)
{
    EnsureLists();
    for (int32_t i = 0; i < active->Count(); ++i)
        (*active)[i]->ApplyAreaSlow(time, factor);
    AchievementTracker::get_Instance()->CheckMonstersAffected(active->Count());
}

void MonsterManager::DrainAll(float amount)
{
    EnsureLists();
    for (int32_t i = 0; i < active->Count(); ++i)
        (*active)[i]->Drain(amount);
}

void MonsterManager::SetSpawnEffectsPaused(bool paused)
{
    EnsureLists();
    for (int32_t i = 0; i < active->Count(); ++i)
    {
        if (paused)
            (*active)[i]->PauseSpawnEffect();
        else
            (*active)[i]->ResumeSpawnEffect();
    }
}

void MonsterManager::SortByHeight()
{
    EnsureLists();
    for (int32_t i = 1; i < active->Count(); ++i)
    {
        Ref<Monster> item = (*active)[i];
        int32_t j = i - 1;
        while (j >= 0 && heightComparer->Compare((*active)[j], item) > 0)
        {
            (*active)[j + 1] = (*active)[j];
            --j;
        }
        (*active)[j + 1] = item;
    }
}

void MonsterManager::SaveAll()
{
    EnsureLists();
    SaveManager::SetInt(Text(kMonsterCountKey), active->Count());
    for (int32_t i = 0; i < active->Count(); ++i)
        (*active)[i]->SaveState(MonsterSaveKey(i));
}

Ref<VeltoEngine::GameObject> MonsterManager::FindLevelPath(Ref<System::String> name)
{
    if (name.GetObject() == nullptr)
        return nullptr;
    // The array is typed by the class asked for: read it through its base.
    Ref<Array<VeltoEngine::Object>> found = VeltoEngine::Object::FindObjectsOfType(TypeOf<RNS>());
    auto* paths = static_cast<System::Array*>(static_cast<System::Object*>(found.GetObject()));
    for (uintptr_t i = 0; paths != nullptr && i < paths->Length(); ++i)
    {
        Ref<RNS> path = Cast<RNS>(Ref<System::Object>(reinterpret_cast<System::Object**>(paths->Data())[i]));
        if (MonsterSameText(path->get_gameObject()->get_name(), name))
            return path->get_gameObject();
    }
    return nullptr;
}

void MonsterManager::LoadAll()
{
    EnsureLists();
    Ref<System::String> countKey = Text(kMonsterCountKey);
    const int32_t count = SaveManager::ReadIntOrReset(countKey, 0);
    SaveManager::DeleteKey(countKey);
    Ref<WaveManager> waves = WaveManager::get_Instance();
    for (int32_t i = 0; i < count; ++i)
    {
        Ref<System::String> key = MonsterSaveKey(i);
        Ref<MonsterState> saved = As<MonsterState>(SaveManager::ReadRecordOrReset(key, TypeOf<MonsterState>()));
        SaveManager::DeleteKey(key);
        if (saved.GetObject() == nullptr)
            break;
        // The wave is looked up only among this level's waves.
        Ref<Wave> owner;
        for (int32_t w = 0; VeltoEngine::Object::Exists(waves) && w < waves->Waves()->Count(); ++w)
        {
            Ref<Wave> candidate = (*waves->Waves())[w];
            if (MonsterSameText(candidate->get_gameObject()->get_name(), saved->waveName))
                owner = candidate;
        }
        if (owner.GetObject() == nullptr)
        {
            VeltoEngine::Debug::LogAsError(Text("Saved monster of an unknown wave: " + Utf8(saved->waveName)));
            continue;
        }
        if (!VeltoEngine::Object::Exists(FindLevelPath(saved->pathName)))
        {
            VeltoEngine::Debug::LogAsError(Text("Saved monster on an unknown path: " + Utf8(saved->pathName)));
            continue;
        }
        active->Add(owner->RestoreMonster(saved, key));
    }
}

void MonsterManager::DescribeClass(ambrel::ClassBuilder<MonsterManager>& c)
{
    constexpr uint32_t kRunTime = ambrel::kFieldPrivate | ambrel::kFieldNotSerialized;
    c.Parent<VeltoEngine::MonoBehaviour>()
        .VELTO_FIELD(MonsterManager, active, kRunTime)
        .VELTO_FIELD(MonsterManager, pool, kRunTime)
        .VELTO_FIELD(MonsterManager, dying, kRunTime)
        .VELTO_FIELD(MonsterManager, distanceComparer, kRunTime)
        .VELTO_FIELD(MonsterManager, heightComparer, kRunTime)
        .VELTO_FIELD(MonsterManager, ready, kRunTime)
        .StaticField("Instance", &s_Statics.Instance)
        .VELTO_METHOD(MonsterManager, GetCount)
        .VELTO_METHOD(MonsterManager, GetDyingCount)
        .VELTO_METHOD(MonsterManager, TickAll)
        .VELTO_METHOD(MonsterManager, LateTickAll)
        .VELTO_METHOD(MonsterManager, ReleaseAll)
        .VELTO_METHOD(MonsterManager, HopAll)
        .VELTO_METHOD(MonsterManager, OnPauseChanged)
        .VELTO_METHOD(MonsterManager, GetRandom)
        .VELTO_METHOD(MonsterManager, Spawn)
        .VELTO_METHOD(MonsterManager, GetNearest)
        .VELTO_METHOD(MonsterManager, GetNearestGemTarget)
        .VELTO_METHOD(MonsterManager, GetFurthestInRange)
        .VELTO_METHOD(MonsterManager, CollectInRange)
        .VELTO_METHOD(MonsterManager, CollectInRangeSorted)
        .VELTO_METHOD(MonsterManager, CollectTargetsInRange)
        .VELTO_METHOD(MonsterManager, CollectUnclaimedInRange)
        .VELTO_METHOD(MonsterManager, AnyTargetInRange)
        .VELTO_METHOD(MonsterManager, CollectAlongSegment)
        .VELTO_METHOD(MonsterManager, AnyAlongSegment)
        .VELTO_METHOD(MonsterManager, SlowAll)
        .VELTO_METHOD(MonsterManager, DrainAll)
        .VELTO_METHOD(MonsterManager, SetSpawnEffectsPaused)
        .VELTO_METHOD(MonsterManager, SortByHeight)
        .VELTO_METHOD(MonsterManager, SaveAll)
        .VELTO_METHOD(MonsterManager, LoadAll, ambrel::kMethodPublic | ambrel::kMethodVirtual);
}
} // namespace tovanix
