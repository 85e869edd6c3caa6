// The seed writer's shared pieces (velto_fuzz_seeds writes the seed corpora of
// the fuzz targets; each target's seeds are written in the seeds file beside it,
// Fuzz<Target>Seeds.cpp): the corpus folder, the writes into it and the byte
// helpers more than one target's seeds use.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "Runtime/objects/serialize/ObjectTypeTree.h"
#include "Runtime/serialize/Tests/TransferTestSupport.h"

namespace raknet
{
class BitStream;
}

namespace fuzzseeds
{
using Bytes = std::vector<uint8_t>;

// The corpora's folder, and the writes that failed (the program's exit status).
extern std::string s_Root;
extern int s_Failures;

// The serialized-file, texture and shader seeds share one class registry.
void FuzzSeedTextureClasses();

void MakeFolder(const std::string& path);

void WriteSeed(const std::string& target, const std::string& name, const Bytes& bytes);

Bytes ReadFile(const std::string& path);

Bytes Prefixed(std::initializer_list<uint8_t> prefix, const Bytes& rest);

Bytes Text(const char* text);

Bytes SampleStream(size_t size, int seed);

void Put32(Bytes& out, uint32_t value);

Bytes FlatTree(const TypeTree& tree);

Bytes ToBytes(const ByteArray& array);

// The bytes written into a bit stream.
Bytes StreamBytes(const raknet::BitStream& stream);

void AppendDispatchRecord(Bytes& session, uint8_t kind, const Bytes& bytes);

// A tolerant-read input: the flat tree's length (big-endian), the tree, the data.
Bytes TolerantSeed(const Bytes& flat, const ByteArray& native);

// The tolerant reader's form of stored bytes behind an object-read target's
// reader kind: the kind, then TolerantSeed of the flat tree and the bytes.
Bytes TolerantForm(uint8_t kind, const TypeTree& tree, const ByteArray& native);

// Bytes with their type tree written as three seeds, each behind its reader
// kind: "-direct" (kind), "-swapped" (kind | 1, byte-swapped by the tree) and
// "-tolerant" (kind | 2, TolerantForm).
void ThreeFormSeeds(const TypeTree& tree, const ByteArray& native, uint8_t kind, const std::string& name,
                    const char* target);

// An object as its writer stores it, for every reader of an object-read
// target: the native bytes, the byte-swapped bytes and the type-tree form,
// each behind its reader kind.
template <typename TObject>
void ObjectReadSeed(TObject& object, uint8_t kind, const std::string& name, const char* target = "camera_settings")
{
    TypeTree tree;
    BuildObjectTypeTree(object, tree, kTransferNoOptions);
    const ByteArray native = WriteWith([&](DirectBinaryWrite& transfer) { object.Transfer(transfer); });
    ThreeFormSeeds(tree, native, kind, name, target);
}

// Each target's seeds (in its seeds file).
void ArchiveSeeds();
void SerializeSeeds();
void TextSeeds();
void CodecSeeds();
void JsonSeeds();
void SerializedFileSeeds();
void AudioSeeds();
void MovieSeeds();
void ImageSeeds();
void ShaderSeeds();
void CacheInfoSeeds();
void AnimationSeeds();
void MuscleClipSeeds();
void MeshSeeds();
void TextureSeeds();
void CookedMeshSeeds();
void CameraSettingsSeeds();
void LineRendererSeeds();
void LegacyParticleSeeds();
void ParticleSystemSeeds();
void ContentSourceSeeds();
void RendererSettingsSeeds();
void GIFileSeeds();
void AudioObjectSeeds();
void AnimatorControllerSeeds();
void AnimatorSeeds();
void FontSeeds();
void StoredSettingsSeeds();
void PreferenceSeeds();
void SubstanceSeeds();
void NetworkPacketSeeds();
void NetworkDispatchSeeds();
void KitPeerSeeds();
void AnalyticsArchiveSeeds();
void AnalyticsTextSeeds();
void AssetCatalogSeeds();
} // namespace fuzzseeds
