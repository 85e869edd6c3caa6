/*
 * Sends a monster on to a randomly picked path from a list held by a component. Both components
 * route Assign through one helper, which hands the chosen object to the monster, while
 * GetRandomPath makes its own draw and returns the RNS found on or under the chosen object. The
 * two calls draw independently, so they can name different paths.
 */
#include "Scripts/Game/Combat/PathSwitch.h"

#include "Scripts/Game/Combat/Monster.h"
#include "Scripts/VeltoEngine/MarkerAttributes.h"
#include "Scripts/VeltoEngine/Random.h"

namespace tovanix
{
namespace
{
void AssignRandomPath(Array<VeltoEngine::GameObject>* paths, Ref<Monster> monster)
{
    // A missing list and an empty one both leave the monster's path as it is.
    if (paths == nullptr || paths->Count() < 1)
        return;
    // The upper bound has to be exclusive for this to be a valid index: three paths give 0, 1 or
    // 2.
    const int32_t index = VeltoEngine::Random::RangeInt(0, paths->Count());
    monster->SetPathObject((*paths)[index], true);
}
} // namespace

void GoToRandPath::Assign(Ref<Monster> monster)
{
    AssignRandomPath(paths.Get(), monster);
}

Ref<RNS> GoToRandPath::GetRandomPath()
{
    const int32_t index = VeltoEngine::Random::RangeInt(0, paths->Count());
    return Cast<RNS>((*paths)[index]->GetComponentInChildren(TypeOf<RNS>(), false));
}

void GoToRandPath::DescribeClass(ambrel::ClassBuilder<GoToRandPath>& c)
{
    c.Parent<VeltoEngine::MonoBehaviour>()
        .AttributeWith<VeltoEngine::ComponentMenuPath>(
            VeltoEngine::NewComponentMenuPath<"Scripts/BSpline/GoToRandPath">)
        .VELTO_FIELD(GoToRandPath, paths)
        .VELTO_METHOD(GoToRandPath, Assign)
        .VELTO_METHOD(GoToRandPath, GetRandomPath);
}

void ReturnToRandPath::Assign(Ref<Monster> monster)
{
    AssignRandomPath(paths.Get(), monster);
}

Ref<RNS> ReturnToRandPath::GetRandomPath()
{
    if (paths.GetObject() == nullptr || paths->Count() < 1)
        return nullptr;
    const int32_t index = VeltoEngine::Random::RangeInt(0, paths->Count());
    Ref<VeltoEngine::GameObject> chosen = (*paths)[index];
    // A listed object may have been destroyed since the list was filled, so it is tested before
    // its components are searched.
    if (!VeltoEngine::Object::Exists(chosen))
        return nullptr;
    return Cast<RNS>(chosen->GetComponentInChildren(TypeOf<RNS>(), false));
}

void ReturnToRandPath::DescribeClass(ambrel::ClassBuilder<ReturnToRandPath>& c)
{
    c.Parent<VeltoEngine::MonoBehaviour>()
        .AttributeWith<VeltoEngine::ComponentMenuPath>(
            VeltoEngine::NewComponentMenuPath<"Scripts/BSpline/ReturnToRandPath">)
        .VELTO_FIELD(ReturnToRandPath, paths)
        .VELTO_METHOD(ReturnToRandPath, Assign)
        .VELTO_METHOD(ReturnToRandPath, GetRandomPath);
}
} // namespace tovanix
