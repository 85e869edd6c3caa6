#pragma once
// PreloadData: the asset that lists what a scene or an asset bundle must load
// before the rest, and the bundles its content depends on. Scenes keep theirs
// at path ID 1 of their shared-assets file.
#include "Runtime/core/Containers/DynamicArray.h"
#include "Runtime/core/Containers/EngineString.h"
#include "Runtime/objects/NamedObject.h"

class PreloadData : public NamedObject
{
    VELTO_DECLARE_OBJECT_CLASS(PreloadData, NamedObject)
    VELTO_DECLARE_TRANSFERS()

    PreloadData(MemoryLabel label, ObjectCreationMode mode);
    ~PreloadData() override;

    // The objects to load ahead of the rest (instance IDs in memory).
    dynamic_array<PPtr<Object>> m_Assets;
    // Names of the files (bundles) the content depends on.
    dynamic_array<core::string> m_Dependencies;
};
