#pragma once
// tovanix.RNS: a path of cubic segments. Only what the battle flow asks of it
// is declared here; the path itself comes with the combat paths.
#include "Scripts/VeltoEngine/MonoBehaviour.h"

namespace tovanix
{
class RNS : public VeltoEngine::MonoBehaviour
{
public:
    // The point at a normalized position 0..1.
    virtual VeltoEngine::Vector3 GetPointAtNormalized(float t);

    static void DescribeClass(ambrel::ClassBuilder<RNS>& c);
};
} // namespace tovanix
