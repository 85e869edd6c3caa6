#pragma once
// GUILayer: the component that lets the camera on its game object draw the
// screen-space GUI elements and answer which element lies under a screen
// point. It has no settings of its own and joins no manager. It is a class of
// its own so that looking a layer up on a camera's game object finds the
// layer, or nothing, never the camera beside it.
#include <cstdint>

#include "Runtime/objects/Behaviour.h"

class GUILayer : public Behaviour
{
    VELTO_DECLARE_OBJECT_CLASS(GUILayer, Behaviour)
    VELTO_DECLARE_TRANSFERS()

    static constexpr int32_t kClassID = 92;

    GUILayer(MemoryLabel label, ObjectCreationMode mode);
    ~GUILayer() override;

protected:
    void AddToManager() override {}
    void RemoveFromManager() override {}
};
