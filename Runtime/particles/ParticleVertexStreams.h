#pragma once
// The values a particle-system vertex carries and the vertex layout that
// follows from a renderer's stream list. A list is a byte string of stream
// kinds ended by ParticleVertexStream::End; position, normal, tangent and colour
// take the fixed channels, every other ("extra") stream is packed four floats
// at a time into the texture-coordinate channels, in list order. The quad and
// mesh writers fill vertices in exactly this order: position, normal, colour,
// the extra values, tangent, each only when present.
#include <cstdint>

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/math/Vector3.h"

class Mesh;

namespace ParticleVertexStream
{
enum Kind : uint8_t
{
    Position = 0,
    Normal = 1,
    Tangent = 2,
    Color = 3,
    TexCoord0 = 4,
    TexCoord1 = 5,
    TexCoord2 = 6,
    TexCoord3 = 7,
    FrameBlend = 8,
    FramePosition = 9,
    Center = 10,
    CornerIndex = 11,
    SizeX = 12,
    SizeXY = 13,
    SizeXYZ = 14,
    RotationZ = 15,
    RotationXYZ = 16,
    AngularVelocityZ = 17,
    AngularVelocityXYZ = 18,
    Velocity = 19,
    Speed = 20,
    AgeFraction = 21,
    InverseLifetime = 22,
    StableRandom1 = 23,
    StableRandom4 = 26,
    VaryingRandom1 = 27,
    VaryingRandom4 = 30,
    CustomData1X = 31,
    CustomData1XYZW = 34,
    CustomData2X = 35,
    CustomData2XYZW = 38,
    End = 39,
};
} // namespace ParticleVertexStream

// Bytes of a stored list; at most kParticleStreamListMaxEntries of them are
// streams, the walk never reads past the record.
constexpr int kParticleStreamListBytes = 40;
constexpr int kParticleStreamListMaxEntries = 39;

enum ParticleRenderMode : uint16_t
{
    kParticleRenderBillboard = 0,
    kParticleRenderStretched = 1,
    kParticleRenderHorizontal = 2,
    kParticleRenderVertical = 3,
    kParticleRenderMesh = 4,
    kParticleRenderNone = 5,
};

// The part of a particle renderer that geometry generation reads. Every
// geometry job copies the whole record, so jobs never read the renderer.
struct ParticleRendererSettings
{
    uint16_t renderMode = kParticleRenderBillboard;
    // 0 unsorted, 1 by depth, 2 youngest first, 3 oldest first.
    uint16_t sortMode = 0;
    // On-screen size limits as fractions of the view width.
    float minParticleSize = 0.0f;
    float maxParticleSize = 0.5f;
    float cameraVelocityScale = 0.0f;
    float velocityScale = 0.0f;
    float lengthScale = 2.0f;
    // Carried with the record for the draw's sorting; the writers ignore it.
    float sortingFudge = 0.0f;
    // 1: normals face the camera; 0: they point out of the quad's centre.
    float normalDirection = 1.0f;
    // 0 camera plane, 1 world axes, 2 the emitter's rotation, 3 facing the
    // camera position.
    int32_t renderAlignment = 0;
    Vector3f pivot;
    uint8_t useCustomStreams = 0;
    // useCustomStreams at the last layout build; kParticleLayoutStale forces
    // the next build.
    uint8_t appliedCustomStreams = 0xFF;
    uint32_t streamListHash = 0;
    uint8_t configuredStreams[kParticleStreamListBytes];
    uint8_t activeStreams[kParticleStreamListBytes];
    uint16_t vertexStride = 0;
    uint16_t extraStreamBytes = 0;
    uint16_t texCoordStreamCount = 0;
    Mesh* meshes[4] = {nullptr, nullptr, nullptr, nullptr};

    ParticleRendererSettings();
};

constexpr uint8_t kParticleLayoutStale = 0xFF;
constexpr uint32_t kParticleStreamHashSeed = 0x8F37154Bu;

// The floats a valid stream takes (the colour counts one: four bytes); 0 for
// the end marker and for invalid values.
int ParticleStreamFloatCount(uint8_t stream);
bool IsParticleStreamValid(uint8_t stream);

// Copies up to kParticleStreamListMaxEntries values into a stored list and
// ends it; the rest of the 40 bytes is filled with the end marker so equal
// lists compare and hash equal.
void SetParticleStreamList(uint8_t (&list)[kParticleStreamListBytes], const uint8_t* values, int count);

// What the layout needs of the first mesh in mesh mode: absent when the
// renderer has no usable mesh.
struct ParticleLayoutMesh
{
    bool hasNormals = false;
    bool hasTangents = false;
    // Dimensions of texture-coordinate channels 0 to 3 (0: absent).
    uint8_t texCoordDimension[4] = {0, 0, 0, 0};
};

// Rebuilds activeStreams, vertexStride, extraStreamBytes, texCoordStreamCount,
// streamListHash and the channel layout when the settings call for it
// (answers true then). mesh is the first mesh's channels in mesh mode, null
// without one. Invalid stream values are reported once per rebuild and skipped.
bool UpdateParticleVertexLayout(ParticleRendererSettings& settings, VertexChannelLayout& layout,
                                const ParticleLayoutMesh* mesh);
