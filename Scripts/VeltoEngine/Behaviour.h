#pragma once
// VeltoEngine.Behaviour: a component that can be switched on and off. The
// engine runs an enabled behaviour of an active game object every frame.
#include "Scripts/VeltoEngine/Component.h"

namespace VeltoEngine
{
class Behaviour : public Component
{
public:
    bool get_enabled();
    void set_enabled(bool enabled);
    // Enabled and its game object active in the hierarchy.
    bool get_isActiveAndEnabled();

    static void DescribeClass(ambrel::ClassBuilder<Behaviour>& c);
};
} // namespace VeltoEngine
