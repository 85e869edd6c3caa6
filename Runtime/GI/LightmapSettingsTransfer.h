/*
 * Gives every transfer back end one templated description of how the light-map records are stored,
 * so reading, writing and ID remapping all walk the same fields in the same order. The nested
 * TransferValue overloads call TransferField, which reaches the overloads for member records and
 * array elements in turn. Steps that suit only one kind of back end are chosen at compile time:
 * old versions are upgraded in the tolerant reader, and the environment mode is adjusted in the
 * direct writer. An upgrade runs after the current fields, because it replaces what they left in
 * the object.
 */
#pragma once
// The stored forms of the light-map settings' nested records, in every
// transfer back end:
//
// | Type                               | Ver | Fields                                                       |
// | LightmapData                       | 2   | "m_Lightmap", "m_DirLightmap", "m_ShadowMask" PPtr<Texture2D> |
// | GISettings                         | 2   | four floats, "m_EnvironmentLightingMode" unsigned int, two    |
// |                                    |     | bools, aligned                                               |
// | EnlightenSceneMapping              | 1   | "m_Renderers", "m_Systems", "m_Probesets", "m_SystemAtlases", |
// |                                    |     | "m_TerrainChunks"                                            |
//
// Older forms (tolerant read): a LightmapData of version 1 keeps its indirect
// map ("m_IndirectLightmap") as the directionality map; a GISettings of
// version 1 derives the environment mode from "m_DynamicEnv" (true or absent:
// real-time, false: baked). Writing stores the baked environment mode as
// real-time while baked light maps are off; the object keeps its mode.
// Reading rebuilds the mapping's renderer lookup.
#include <type_traits>

#include "Runtime/GI/EnlightenSceneMapping.h"
#include "Runtime/GI/LightmapSettings.h"
#include "Runtime/objects/serialize/ObjectTransfer.h"
#include "Runtime/serialize/DirectBinaryRead.h"
#include "Runtime/serialize/DirectBinaryWrite.h"
#include "Runtime/serialize/IDRemapTransfer.h"
#include "Runtime/serialize/SwappedBinaryRead.h"
#include "Runtime/serialize/TolerantBinaryRead.h"
#include "Runtime/serialize/TypeTreeBuilder.h"

// Each number is the sum of the smallest stored sizes of the record's fields. GISettings has four
// floats, one unsigned int and two bools, 16 + 4 + 2 = 22, without the padding that follows. The
// 20 of EnlightenSceneMapping is five arrays at 4 bytes each, which is what they take when empty.
// A field added to a record below changes its number here.
VELTO_STRUCT_SERIALIZE_TRAITS_SIZED(LightmapData, "LightmapData", 36)
VELTO_STRUCT_SERIALIZE_TRAITS_SIZED(GISettings, "GISettings", 22)
VELTO_STRUCT_SERIALIZE_TRAITS_SIZED(EnlightenRendererInformation, "EnlightenRendererInformation", 48)
VELTO_STRUCT_SERIALIZE_TRAITS_SIZED(EnlightenSystemInformation, "EnlightenSystemInformation", 52)
VELTO_STRUCT_SERIALIZE_TRAITS_SIZED(EnlightenSystemAtlasInformation, "EnlightenSystemAtlasInformation", 24)
VELTO_STRUCT_SERIALIZE_TRAITS_SIZED(EnlightenTerrainChunksInformation, "EnlightenTerrainChunksInformation", 12)
VELTO_STRUCT_SERIALIZE_TRAITS_SIZED(EnlightenSceneMapping, "EnlightenSceneMapping", 20)

template <>
struct SerializeTraits<LightProbesRef>
{
    // The wrapper struct is stored under the type name of a plain object reference, so its own
    // name never appears in the data.
    static const char* TypeName() { return "PPtr<LightProbes>"; }
    static constexpr bool kIsBasic = false;
    static constexpr uint32_t kTolerantFlags = kTolerantCompoundField;
    static constexpr size_t kMinStoredSize = 12;
};

// Only the instance ID passes through; no field name or version is added around the reference.
template <typename TTransfer>
void TransferValue(TTransfer& transfer, LightProbesRef& value)
{
    TransferPPtrValue(transfer, value.m_InstanceID);
}

template <typename TTransfer>
void TransferValue(TTransfer& transfer, LightmapData& value)
{
    TransferSetVersion(transfer, LightmapData::kVersion);
    TransferField(transfer, "m_Lightmap", value.m_Lightmap);
    TransferField(transfer, "m_DirLightmap", value.m_DirLightmap);
    TransferField(transfer, "m_ShadowMask", value.m_ShadowMask);
    // Only the tolerant reader is required to have IsVersionAtMost and DidReadLastField; for other
    // back ends the discarded branch is not instantiated.
    if constexpr (std::is_same_v<TTransfer, TolerantBinaryRead>)
    {
        if (transfer.IsVersionAtMost(1))
        {
            PPtr<Texture2D> indirect;
            TransferField(transfer, "m_IndirectLightmap", indirect);
            // This asks about the transfer just above, so no other field may come between them.
            // Without the test, old data lacking the field would replace the directionality map
            // with an empty reference.
            if (transfer.DidReadLastField())
                value.m_DirLightmap = indirect;
        }
    }
}

template <typename TTransfer>
void TransferValue(TTransfer& transfer, GISettings& value)
{
    TransferSetVersion(transfer, GISettings::kVersion);
    TransferField(transfer, "m_BounceScale", value.m_BounceScale);
    TransferField(transfer, "m_IndirectOutputScale", value.m_IndirectOutputScale);
    TransferField(transfer, "m_AlbedoBoost", value.m_AlbedoBoost);
    TransferField(transfer, "m_TemporalCoherenceThreshold", value.m_TemporalCoherenceThreshold);
    // Both branches transfer the same name with the same unsigned type, so the stored layout does
    // not depend on the back end.
    if constexpr (std::is_same_v<TTransfer, DirectBinaryWrite>)
    {
        // A baked environment needs baked light maps; without them the stored
        // form says real-time, which is what such a scene shows.
        uint32_t mode = value.m_EnvironmentLightingMode;
        // Baked mode (1) with baked light maps off is stored as 0; with them on it is stored as 1.
        // UsesRealtimeEnvironmentLighting gives the same answer for either value while baked light
        // maps are off.
        if (mode == kGIEnvironmentBaked && !value.m_EnableBakedLightmaps)
            mode = kGIEnvironmentRealtime;
        TransferField(transfer, "m_EnvironmentLightingMode", mode);
    }
    else
    {
        TransferField(transfer, "m_EnvironmentLightingMode", value.m_EnvironmentLightingMode);
    }
    TransferField(transfer, "m_EnableBakedLightmaps", value.m_EnableBakedLightmaps);
    TransferField(transfer, "m_EnableRealtimeLightmaps", value.m_EnableRealtimeLightmaps);
    // The two bools end the fields at 22 bytes, so whatever follows needs the padding to start on
    // an aligned position.
    TransferAlign(transfer);
    if constexpr (std::is_same_v<TTransfer, TolerantBinaryRead>)
    {
        // Has to stay behind the ordinary transfer of the mode, whose result it overwrites for
        // version 1 data.
        if (transfer.IsVersionAtMost(1))
        {
            bool dynamicEnvironment = true;
            TransferField(transfer, "m_DynamicEnv", dynamicEnvironment);
            const bool present = transfer.DidReadLastField();
            value.m_EnvironmentLightingMode =
                present && !dynamicEnvironment ? uint32_t(kGIEnvironmentBaked) : uint32_t(kGIEnvironmentRealtime);
        }
    }
}

template <typename TTransfer>
void TransferValue(TTransfer& transfer, EnlightenRendererInformation& value)
{
    // The record keeps a bare instance ID, so a temporary reference carries it through the
    // transfer. The ID is copied back afterwards, which is how a loaded or remapped reference
    // reaches the record.
    PPtr<Object> renderer(value.renderer);
    TransferField(transfer, "renderer", renderer);
    value.renderer = renderer.GetInstanceID();
    TransferField(transfer, "dynamicLightmapSTInSystem", value.dynamicLightmapSTInSystem);
    TransferField(transfer, "systemId", value.systemId);
    TransferField(transfer, "instanceHash", value.instanceHash);
}

template <typename TTransfer>
void TransferValue(TTransfer& transfer, EnlightenSystemInformation& value)
{
    TransferField(transfer, "rendererIndex", value.rendererIndex);
    TransferField(transfer, "rendererSize", value.rendererSize);
    TransferField(transfer, "atlasIndex", value.atlasIndex);
    TransferField(transfer, "atlasOffsetX", value.atlasOffsetX);
    TransferField(transfer, "atlasOffsetY", value.atlasOffsetY);
    TransferField(transfer, "inputSystemHash", value.inputSystemHash);
    TransferField(transfer, "radiositySystemHash", value.radiositySystemHash);
}

template <typename TTransfer>
void TransferValue(TTransfer& transfer, EnlightenSystemAtlasInformation& value)
{
    TransferField(transfer, "atlasSize", value.atlasSize);
    TransferField(transfer, "atlasHash", value.atlasHash);
    TransferField(transfer, "firstSystemId", value.firstSystemId);
}

template <typename TTransfer>
void TransferValue(TTransfer& transfer, EnlightenTerrainChunksInformation& value)
{
    TransferField(transfer, "firstSystemId", value.firstSystemId);
    TransferField(transfer, "numChunksInX", value.numChunksInX);
    TransferField(transfer, "numChunksInY", value.numChunksInY);
}

template <typename TTransfer>
void TransferValue(TTransfer& transfer, EnlightenSceneMapping& value)
{
    TransferSetVersion(transfer, 1);
    TransferField(transfer, "m_Renderers", value.m_Renderers);
    TransferField(transfer, "m_Systems", value.m_Systems);
    TransferField(transfer, "m_Probesets", value.m_Probesets);
    TransferField(transfer, "m_SystemAtlases", value.m_SystemAtlases);
    TransferField(transfer, "m_TerrainChunks", value.m_TerrainChunks);
    // The lookup is not a stored field, so it has to be rebuilt once the arrays have their new
    // contents; back ends that leave the values alone skip the work.
    if constexpr (kTransferReadsValues<TTransfer>)
        value.RebuildRendererLookup();
}
