#pragma once
// The light a particle carries: a private copy of the lights module's template
// shared data that the module moves with its particle each update. The module
// holds one reference while the node is in its in-use or free list; each camera
// that culls the node holds one more for that pass, so the module rewrites a
// node only when its count is back to 1. Destroyed by the last Unref, under the
// template's label.
//
// Each node has its own run-time ID: the renderer keys per-light state (the
// cached shadows) by it, and a node that kept its template's ID would share
// that state with the template light and with every other particle's light.
#include "Runtime/lighting/SharedLightData.h"
#include "Runtime/objects/BaseObject.h"

class ParticleLightNode final : public SharedLightData
{
public:
    explicit ParticleLightNode(const SharedLightData& source)
        : SharedLightData(source)
    {
        ownerID = int32_t(AllocateInstanceID());
    }
};
