#pragma once
// VeltoEngine.Transform: the position, rotation and scale of a game object in
// its hierarchy. Declared here so that components can hand it out; its members
// come with the transform interface.
#include "Scripts/VeltoEngine/Component.h"

namespace VeltoEngine
{
class Transform : public Component
{
public:
    static void DescribeClass(ambrel::ClassBuilder<Transform>& c);
};
} // namespace VeltoEngine
