#pragma once
// The values a material's user gave its shader's properties, in the shader-
// independent form that is saved with the material: textures with scale and
// offset, floats, and colours (or vectors), each keyed by property name. It
// keeps values for properties the current shader lacks, so switching shaders
// and back loses nothing. Colours are stored as the user sees them (gamma
// space for gamma-flagged properties).
//
// Names travel as text; in memory the maps are keyed by FastPropertyName. The
// three operations change the maps only by inserting absent names. No lock:
// one thread changes a material at a time.
#include <cstdint>
#include <map>

#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/math/Color.h"
#include "Runtime/math/Vector2.h"
#include "Runtime/objects/BaseObject.h"

class ShaderPropertySheet;
class DirectBinaryWrite;
class DirectBinaryRead;
class SwappedBinaryRead;
class TolerantBinaryRead;
class TypeTreeBuilder;
class IDRemapTransfer;

struct VeltoTexEnv
{
    Vector2f m_Scale{1.0f, 1.0f};
    Vector2f m_Offset{0.0f, 0.0f};
    InstanceID m_Texture = 0;
};

class VeltoPropertySheet
{
public:
    static constexpr int16_t kVersion = 3;

    std::map<FastPropertyName, VeltoTexEnv> m_TexEnvs;
    std::map<FastPropertyName, float> m_Floats;
    std::map<FastPropertyName, ColorRGBAf> m_Colors;

    // Copies saved floats, colours and textures (with scale and offset) into
    // the properties sheet already has; never adds a property.
    void ApplyTo(ShaderPropertySheet& sheet) const;
    // Adds every property of the shader's defaults that the maps lack; true
    // when something was added.
    bool AddMissingFrom(const ShaderPropertySheet& defaults);
    // Adds copies of source's entries whose names the maps lack.
    void MergeMissingFrom(const VeltoPropertySheet& source);

    void Transfer(DirectBinaryWrite& transfer);
    void Transfer(DirectBinaryRead& transfer);
    void Transfer(SwappedBinaryRead& transfer);
    void Transfer(TolerantBinaryRead& transfer);
    void Transfer(TypeTreeBuilder& transfer);
    void Transfer(IDRemapTransfer& transfer);
};
