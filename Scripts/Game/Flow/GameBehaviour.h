#pragma once
// tovanix.GameBehaviour: the game's own script-component base. It adds nothing
// to MonoBehaviour; the game's shared bases (SingletonBehaviour) derive from it
// so that game code has one place of its own between the engine and itself.
#include "Scripts/VeltoEngine/MonoBehaviour.h"

namespace tovanix
{
class GameBehaviour : public VeltoEngine::MonoBehaviour
{
public:
    static void DescribeClass(ambrel::ClassBuilder<GameBehaviour>& c) { c.Parent<VeltoEngine::MonoBehaviour>(); }
};
} // namespace tovanix
