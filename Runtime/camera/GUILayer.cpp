#include "Runtime/camera/GUILayer.h"

#include "Runtime/objects/serialize/ObjectTransfer.h"

VELTO_IMPLEMENT_OBJECT_CLASS(GUILayer, "GUILayer", "", GUILayer::kClassID, kClassFlagsNone)

GUILayer::GUILayer(MemoryLabel label, ObjectCreationMode mode)
    : Behaviour(label, mode)
{
}

GUILayer::~GUILayer() = default;

template <typename TransferFunction>
void GUILayer::TransferFields(TransferFunction& transfer)
{
    Super::TransferFields(transfer);
}

VELTO_IMPLEMENT_TRANSFERS(GUILayer)
