#pragma once
// The light a particle carries: a private copy of the lights module's template
// shared data that the module moves with its particle each update. The module
// holds one reference while the node is in its in-use or free list; each camera
// that culls the node holds one more for that pass, so the module rewrites a
// node only when its count is back to 1. Destroyed by the last Unref, under the
// template's label.
#include "Runtime/lighting/SharedLightData.h"

class ParticleLightNode final : public SharedLightData
{
public:
    explicit ParticleLightNode(const SharedLightData& source)
        : SharedLightData(source)
    {
    }
};
