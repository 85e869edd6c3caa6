#pragma once
// Route branches placed on path objects. GoToRandPath: a monster reaching the
// end of this path goes on from the start of one of the listed paths, chosen
// uniformly, instead of leaving the field. ReturnToRandPath offers the same
// assignment over its own list.
#include "Scripts/Game/Combat/RNS.h"
#include "Scripts/VeltoEngine/GameObject.h"

namespace tovanix
{
class Monster;

class GoToRandPath : public VeltoEngine::MonoBehaviour
{
public:
    Ref<Array<VeltoEngine::GameObject>> paths;

    // Nothing with an empty list.
    void Assign(Ref<Monster> monster);
    // The RNS of a uniformly chosen listed path (or its children); the list
    // must not be empty.
    Ref<RNS> GetRandomPath();

    static void DescribeClass(ambrel::ClassBuilder<GoToRandPath>& c);
};

class ReturnToRandPath : public VeltoEngine::MonoBehaviour
{
public:
    Ref<Array<VeltoEngine::GameObject>> paths;

    void Assign(Ref<Monster> monster);
    // The RNS of a uniformly chosen listed path (or its children); null with
    // an empty list.
    Ref<RNS> GetRandomPath();

    static void DescribeClass(ambrel::ClassBuilder<ReturnToRandPath>& c);
};
} // namespace tovanix
