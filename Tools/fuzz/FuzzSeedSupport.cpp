/*
 * Builds fuzz inputs in memory as byte vectors and writes them to files under the corpus root. The
 * helpers nest: a type tree is flattened, joined to the stored bytes, put behind a reader kind and
 * handed to WriteSeed. The root path and the failure count are shared state, so the root has to be
 * set and the target's folder made before the first write. A failed write does not stop the run.
 */
#include "Tools/fuzz/FuzzSeedSupport.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>

#include "Platform/raknet/BitStream.h"
#include "Runtime/GI/LightmapSettings.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/animation/AnimationClip.h"
#include "Runtime/animation/Animator.h"
#include "Runtime/animation/AnimatorController.h"
#include "Runtime/animation/Motion.h"
#include "Runtime/camera/Camera.h"
#include "Runtime/camera/GUITexture.h"
#include "Runtime/camera/GraphicsSettings.h"
#include "Runtime/camera/LensFlares.h"
#include "Runtime/files/assetbundles/AssetBundle.h"
#include "Runtime/files/loading/PreloadData.h"
#include "Runtime/graphics/CubemapArray.h"
#include "Runtime/graphics/RenderTexture.h"
#include "Runtime/graphics/Texture2D.h"
#include "Runtime/graphics/Texture2DArray.h"
#include "Runtime/graphics/Texture3D.h"
#include "Runtime/lighting/Light.h"
#include "Runtime/lighting/LightProbes.h"
#include "Runtime/lighting/RenderSettings.h"
#include "Runtime/particles/ParticleEmitter.h"
#include "Runtime/particles/ParticleSystem.h"
#include "Runtime/platform/InputManager.h"
#include "Runtime/renderers/LineRenderer.h"
#include "Runtime/renderers/MeshRenderer.h"
#include "Runtime/renderers/QualitySettings.h"
#include "Runtime/renderers/SkinnedMeshRenderer.h"
#include "Runtime/renderers/SpriteRenderer.h"
#include "Runtime/renderers/TrailRenderer.h"
#include "Runtime/services/BuildSettings.h"
#include "Runtime/services/PlayerSettings.h"
#include "Runtime/services/ResourceManager.h"
#include "Runtime/shaders/Material.h"
#include "Runtime/shaders/Shader.h"
#include "Runtime/textrendering/TextRenderingModule.h"

namespace fuzzseeds
{
// The serialized-file, texture and shader seeds share one class registry.
void FuzzSeedTextureClasses()
{
    // The serialized-file target's bundle, preload and script classes.
    RegisterAssetBundleClasses();
    PreloadData::RegisterClass();
    MonoScript::RegisterClass();
    // FuzzStartScriptWorld produces a MonoManager from its class info, so this registration has to
    // have run before the script world starts.
    MonoManager::RegisterClass();
    ::MonoBehaviour::RegisterClass();
    Texture::RegisterClass();
    RenderTexture::RegisterClass();
    Texture2D::RegisterClass();
    Texture2DArray::RegisterClass();
    Texture3D::RegisterClass();
    CubemapArray::RegisterClass();
    Shader::RegisterClass();
    Material::RegisterClass();
    GraphicsSettings::RegisterClass();
    Camera::RegisterClass();
    RegisterTextRenderingClasses();
    Renderer::RegisterClass();
    Light::RegisterClass();
    LightProbes::RegisterClass();
    LightmapSettings::RegisterClass();
    RenderSettings::RegisterClass();
    LineRenderer::RegisterClass();
    TrailRenderer::RegisterClass();
    MeshFilter::RegisterClass();
    MeshRenderer::RegisterClass();
    SkinnedMeshRenderer::RegisterClass();
    QualitySettings::RegisterClass();
    RegisterSpriteClasses();
    GUIElement::RegisterClass();
    GUITexture::RegisterClass();
    RegisterFlareClasses();
    RegisterLegacyParticleClasses();
    ParticleSystem::RegisterClass();
    // The animator controller target's classes.
    Motion::RegisterClass();
    AnimationClip::RegisterClass();
    RuntimeAnimatorController::RegisterClass();
    AnimatorController::RegisterClass();
    Animator::RegisterClass();
    // The stored settings target's classes.
    PlayerSettings::RegisterClass();
    InputManager::RegisterClass();
    ResourceManager::RegisterClass();
    BuildSettings::RegisterClass();
}

std::string s_Root;

// Raised by WriteSeed and by seed functions that could not build their data; anything above zero
// makes main return 1.
int s_Failures = 0;

// The result of mkdir is not looked at, so a folder left from an earlier run is fine. Only the
// last part of the path is created, which is why main makes the root before the target folders.
void MakeFolder(const std::string& path)
{
    ::mkdir(path.c_str(), 0755);
}

void WriteSeed(const std::string& target, const std::string& name, const Bytes& bytes)
{
    const std::string path = s_Root + "/" + target + "/" + name;
    FILE* file = std::fopen(path.c_str(), "wb");
    // The null test comes first, so fwrite never gets a null file; a short write counts as a
    // failure just like a failed open.
    if (file == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size())
    {
        std::fprintf(stderr, "velto_fuzz_seeds: cannot write %s\n", path.c_str());
        ++s_Failures;
    }
    if (file != nullptr)
        std::fclose(file);
}

// A file that cannot be opened and an empty one both give an empty result.
Bytes ReadFile(const std::string& path)
{
    Bytes bytes;
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr)
        return bytes;
    uint8_t buffer[4096];
    size_t count;
    while ((count = std::fread(buffer, 1, sizeof(buffer), file)) > 0)
        bytes.insert(bytes.end(), buffer, buffer + count);
    std::fclose(file);
    return bytes;
}

Bytes Prefixed(std::initializer_list<uint8_t> prefix, const Bytes& rest)
{
    Bytes bytes(prefix);
    bytes.insert(bytes.end(), rest.begin(), rest.end());
    return bytes;
}

Bytes Text(const char* text)
{
    return Bytes(text, text + std::strlen(text));
}

// The same size and seed give the same bytes. With seed 0 and size 8 the loop adds "tower ", a
// zero byte and "wave ", 12 bytes in all, and the final resize leaves "tower ", the zero and "w".
// The seed must not be negative, or the word index could be too.
Bytes SampleStream(size_t size, int seed)
{
    static const char* const kWords[] = {"tower ", "wave ", "monster ", "path ", "coin ", "boss "};
    Bytes bytes;
    for (int i = seed; bytes.size() < size; ++i)
    {
        // The i / 5 term shifts the cycle by one word every five steps: i = 4 picks word 4, while
        // i = 5 gives 36 % 6 and picks word 0 instead of 5.
        const char* word = kWords[(i * 7 + i / 5) % 6];
        bytes.insert(bytes.end(), word, word + std::strlen(word));
        if (i % 13 == 0)
            bytes.push_back(static_cast<uint8_t>(i * 31));
    }
    bytes.resize(size);
    return bytes;
}

// Stores the value in the machine's own byte order, unlike the big-endian length in TolerantSeed.
void Put32(Bytes& out, uint32_t value)
{
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&value);
    out.insert(out.end(), bytes, bytes + 4);
}

Bytes FlatTree(const TypeTree& tree)
{
    Bytes flat;
    Put32(flat, tree.EntryCount());
    Put32(flat, static_cast<uint32_t>(tree.Strings().size()));
    const uint8_t* entries = reinterpret_cast<const uint8_t*>(tree.Entries().data());
    flat.insert(flat.end(), entries, entries + tree.EntryCount() * sizeof(TypeTreeEntry));
    flat.insert(flat.end(), tree.Strings().begin(), tree.Strings().end());
    return flat;
}

Bytes ToBytes(const ByteArray& array)
{
    return Bytes(array.begin(), array.end());
}

Bytes TolerantSeed(const Bytes& flat, const ByteArray& native)
{
    Bytes seed;
    const uint32_t length = static_cast<uint32_t>(flat.size());
    // High byte first: a tree of 300 bytes gives 0, 0, 1, 44. The native bytes carry no length, as
    // they run to the seed's end.
    for (int shift : {24, 16, 8, 0})
        seed.push_back(static_cast<uint8_t>(length >> shift));
    seed.insert(seed.end(), flat.begin(), flat.end());
    seed.insert(seed.end(), native.begin(), native.end());
    return seed;
}

Bytes TolerantForm(uint8_t kind, const TypeTree& tree, const ByteArray& native)
{
    return Prefixed({kind}, TolerantSeed(FlatTree(tree), native));
}

// The two low bits of kind must be clear, or the forms would share a reader kind: 4 gives 4, 5 and
// 6, whereas 5 would give 5, 5 and 7.
void ThreeFormSeeds(const TypeTree& tree, const ByteArray& native, uint8_t kind, const std::string& name,
                    const char* target)
{
    WriteSeed(target, name + "-direct", Prefixed({kind}, ToBytes(native)));
    WriteSeed(target, name + "-swapped", Prefixed({static_cast<uint8_t>(kind | 1)}, ToBytes(SwapByTree(tree, native))));
    WriteSeed(target, name + "-tolerant", TolerantForm(static_cast<uint8_t>(kind | 2), tree, native));
}

// The bytes written into a bit stream.
Bytes StreamBytes(const raknet::BitStream& stream)
{
    return Bytes(stream.GetData(), stream.GetData() + stream.GetNumberOfBytesUsed());
}

// The size takes two bytes, low byte first, so 300 is stored as 44 then 1, and a record can
// describe at most 65535 bytes.
void AppendDispatchRecord(Bytes& session, uint8_t kind, const Bytes& bytes)
{
    session.push_back(kind);
    session.push_back(static_cast<uint8_t>(bytes.size() & 0xff));
    session.push_back(static_cast<uint8_t>(bytes.size() >> 8));
    session.insert(session.end(), bytes.begin(), bytes.end());
}
} // namespace fuzzseeds
