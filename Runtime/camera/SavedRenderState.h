#pragma once
// The device and camera state around a render that runs outside the frame's
// camera loop (a camera rendered on demand, the faces of a cube), saved
// before it and put back after it.
#include <cstdint>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/camera/CameraServices.h"
#include "Runtime/math/Matrix4x4.h"

class CameraStackState;

struct SavedRenderState
{
    GfxRect viewport;
    GfxRect scissor;
    bool scissorEnabled = false;
    RenderTextureID activeTexture = 0;
    bool sRGBWrite = false;
    int32_t currentCamera = 0;
    CameraStackState* currentStack = nullptr;
    Matrix4x4f world;
    Matrix4x4f view;
    Matrix4x4f projection;
    // The global depth textures of the camera around the render; a slot is
    // taken only when the property exists.
    TexturePropertyValue depthTextures[2];
    bool hasDepthTexture[2] = {false, false};
};

// Saves the viewport, the scissor, the active render texture, the sRGB-write
// flag, the registry's current camera and stack, the device matrices and the
// global depth textures (each only when the property exists).
void SaveRenderState(SavedRenderState& saved);
// Puts them back: the current camera and stack, that camera's render set-up
// (without a viewport) when it still exists, then the rest.
void RestoreRenderState(const SavedRenderState& saved);
