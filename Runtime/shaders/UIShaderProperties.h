#pragma once
// The material properties of the default UI shaders that drive render state
// rather than shader code: stencil test and write (for masking UI elements)
// and the colour write mask. The shaders read their state from these names;
// whoever sets up masks writes the same names into its materials. Each entry
// has the value a material without the property draws with.
#include <cstdint>

struct UIShaderStateProperty
{
    const char* name;
    float defaultValue;
};

// Compare function numbering and stencil operations as the shader
// subsystem's render state stores them (8 always, 0 keep).
inline constexpr UIShaderStateProperty kUIStencilCompare{"velto_UIStencilCompare", 8.0f};
inline constexpr UIShaderStateProperty kUIStencilReference{"velto_UIStencilReference", 0.0f};
inline constexpr UIShaderStateProperty kUIStencilPassOperation{"velto_UIStencilPassOperation", 0.0f};
inline constexpr UIShaderStateProperty kUIStencilReadMask{"velto_UIStencilReadMask", 255.0f};
inline constexpr UIShaderStateProperty kUIStencilWriteMask{"velto_UIStencilWriteMask", 255.0f};
inline constexpr UIShaderStateProperty kUIColorWriteMask{"velto_UIColorWriteMask", 15.0f};

inline constexpr const UIShaderStateProperty* kUIShaderStateProperties[] = {
    &kUIStencilCompare,  &kUIStencilReference, &kUIStencilPassOperation,
    &kUIStencilReadMask, &kUIStencilWriteMask, &kUIColorWriteMask,
};

// A shader switch rather than render state: above 0.5, fragments whose alpha
// is under 0.001 are dropped, so a mask writes the stencil only where its
// sprite shows.
inline constexpr UIShaderStateProperty kUIAlphaClipSwitch{"velto_UIUseAlphaClip", 0.0f};

// The global float the canvas sets before drawing (8 always for overlays, 4
// less-or-equal for camera and world canvases): the UI shaders' depth test.
inline constexpr const char* kUIDepthTestGlobal = "velto_GUIZTestMode";
