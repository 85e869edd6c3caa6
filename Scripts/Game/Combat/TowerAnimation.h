#pragma once
#include "Platform/corlib/List.h"
#include "Scripts/VeltoEngine/MonoBehaviour.h"

namespace tovanix
{
// tovanix.TowerAnimation: a tower's visuals as far as its clip sequences read
// them: the names of the clips its animation plays, by index. Choosing clips
// and running sequences comes with the tower visuals.
class TowerAnimation : public VeltoEngine::MonoBehaviour
{
public:
    using ClipNames = System::Collections::Generic::List<System::String>;
    Ref<ClipNames> clipNames;

    static void DescribeClass(ambrel::ClassBuilder<TowerAnimation>& c);
};
} // namespace tovanix
