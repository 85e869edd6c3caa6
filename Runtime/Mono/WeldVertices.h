#pragma once
// WeldVertices: merges duplicate vertices of a mesh and rewrites its 16-bit
// index list to the kept vertices.
#include <cstdint>

#include "Runtime/core/Containers/DynamicArray.h"
#include "Runtime/math/Vector3.h"

// Per-vertex attributes compared while welding: floats within a small
// tolerance, words bit for bit.
struct WeldVertexAttributes
{
    float values[4];
    uint32_t words[4];
};
static_assert(sizeof(WeldVertexAttributes) == 32);

// Two vertices merge when their positions are equal and, with attributes, each
// attribute float lies within 0.000001 of the other's and every word is equal.
// The first of equal vertices is kept; kept vertices move to the front in their
// order, and remap gets one entry per original vertex: the index it now has.
//
// Returns false and changes nothing when no vertex merges. Also false, with an
// error logged and nothing changed, when an index is at or past the vertex
// count or the attributes are neither empty nor one per vertex. Otherwise
// shrinks positions (and attributes), rewrites every index, and returns true.
bool WeldVertices(dynamic_array<Vector3f>& positions, dynamic_array<WeldVertexAttributes>* attributes,
                  dynamic_array<uint16_t>& indices, dynamic_array<int32_t>& remap);
// The mesh collider's form: positions only.
bool WeldVertices(dynamic_array<Vector3f>& positions, dynamic_array<uint16_t>& indices, dynamic_array<int32_t>& remap);
