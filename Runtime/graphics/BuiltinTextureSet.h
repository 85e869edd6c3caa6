#pragma once
// The builtin textures: small textures the engine generates once, after the
// graphics device exists — plain colours, a flat normal map, ramps, the
// random-rotation table, the halo and light-attenuation lookups, the dither
// patterns, the specular lookup and the default texture that stands in when a
// material names no texture. Each is bound to its builtin name in the current
// device's builtin texture values, so shaders sample "white", "bump",
// "_DitherMaskLOD2D" ... by name, and a texture property left unset resolves
// to the default of its dimension instead of texture ID 0.
//
// Main thread only, and outside rendering: every thread that applies passes
// reads the default tables without a lock. The textures are engine objects
// (hide flags 125 or 61) that live to the end of the run and go with every
// other object at shutdown; a later Create (a second start in one process)
// then makes them again. Destroy is for tests that tear their device down.
//
// The defaults of volumes, 2D arrays and cube arrays, and the volume dither
// mask ("_DitherMaskLOD"), exist only on devices that have the dimension;
// elsewhere their default ID is 0 and the binding holds ID 0 and dimension 0,
// which the shader lookups skip.
#include <cstdint>

#include "Runtime/math/Random.h"

class Cubemap;
class Texture2D;
struct TexturePropertyValue;

using TextureID = int32_t;

namespace BuiltinTextureSet
{
// Creates every texture once and binds them to the current device; later
// calls return at once. Without a device it does nothing and a later call
// creates them. Returns whether the set exists afterwards.
bool Create();
bool IsCreated();
// Destroys the textures, clears the default tables and the current device's
// bindings, and puts the rotation generator back to its starting state, so a
// later Create makes the same set again.
void Destroy();
} // namespace BuiltinTextureSet

// The getters answer null (ID 0) before the set exists, except the white
// texture, which is made on first use (the splash screen draws with it before
// the set exists) and taken into the set when it is created.
Texture2D* GetBuiltinWhiteTexture();
Texture2D* GetBuiltinBlackTexture();
Texture2D* GetBuiltinAttenuationTexture();
Texture2D* GetBuiltinHaloTexture();
// "Soft": the cookie of a spot light that has none of its own.
Texture2D* GetBuiltinSpotCookieTexture();
TextureID GetBuiltinBlackTextureID();
Cubemap* GetBuiltinBlackCubeTexture();
TextureID GetBuiltinBlackCubeTextureID();

// Default texture per dimension code 0..6 (any other code answers ID 0). The
// ID table answers dimension 1 ("any") with the 2D default; the value record
// of dimension 1 keeps texture ID 0, and ResolveTextureBinding turns that into
// the table's ID. Before the set exists every ID is 0.
TextureID GetDefaultTextureID(int32_t dimension);
// Any other code answers the record of dimension 2.
const TexturePropertyValue& GetDefaultTextureValue(int32_t dimension);

// The rotation table's generator in its starting state: an xorshift128 whose
// first values are 0x714AC516, 0x714AC336 and 0x215638C0.
RandomState MakeBuiltinRotationRandom();

// Attenuation at a normalised squared distance x: 1 / (1 + 25x), faded
// linearly to 0 between 0.64 and 1, and 0 beyond 1. The attenuation texture
// samples it; the light code uses the same curve for its per-pixel falloff.
float LightAttenuationCurve(float x);
