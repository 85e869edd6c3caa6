#pragma once
// The started player for the UI library's GPU tests: the engine with its
// graphics on Mesa's surfaceless EGL, a square back buffer, the fake clock,
// the script runtime with the engine's and the UI library's images, and a
// camera clearing to black. Frames run the player loop, the display's
// cameras and its overlay canvases, then read the picture back.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "Platform/ambrel/ClassBuilder.h"
#include "Runtime/GfxDevice/opengles/Tests/GlesTestContext.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/objects/GameObject.h"
#include "Runtime/shaders/Shader.h"
#include "Runtime/transform/Transform.h"
#include "Scripts/VeltoEngine/TextMesh.h"

class Camera;
class Material;
namespace UI
{
class Canvas;
}

namespace UIGpuSupport
{
template <typename T>
T* UIGpuNew()
{
    T* object = static_cast<T*>(Object::Produce(T::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    object->Reset();
    return object;
}

// Starts everything above with the test's classes appended to the UI image;
// the camera clears the frameSize × frameSize back buffer to black.
::testing::AssertionResult StartUIGpuPlayer(GlesTestContext& gles, int32_t frameSize,
                                            void (*describeTestClasses)(ambrel::ImageBuilder& image));
// The camera the start made.
Camera* UIGpuCamera();

// An active object with a rectangle transform of the size, pivot and anchors
// at the lower left corner, at (x, y) under parent.
GameObject* UIGpuRectObject(const char* name, Transform* parent, float x, float y, float width, float height);

// The built-in "UI/Default" shader, read from the shader writer's asset.
Shader* UIGpuDefaultShader();
// DejaVu Sans Mono as a dynamic font made at size 16, its atlas shown by the
// material (which becomes the font's default material).
Ref<VeltoEngine::Font> UIGpuMonoFont(Material* material);

// A script component of the class, added as loading a scene adds one.
::MonoBehaviour* UIGpuAddScript(GameObject& gameObject, ScriptingClassPtr klass);

// One player frame 1/60 s after the last, drawn and read back.
std::vector<uint8_t> UIGpuFrame(GlesTestContext& gles);

// The pixel at (x, y) from the bottom left, or all −1 outside the frame.
std::array<int, 4> UIGpuTexel(const std::vector<uint8_t>& pixels, int32_t frameSize, int32_t x, int32_t y);

// An event system with the standalone input module, as a scene would hold
// them; false when a script did not add.
bool UIGpuAddEventSystem();
// An overlay canvas covering the frameSize × frameSize screen, with a graphic
// raycaster; null when the raycaster did not add.
GameObject* UIGpuOverlayCanvas(int32_t frameSize, UI::Canvas** canvas);

// A frame as the shell runs it: the touch table settles first.
std::vector<uint8_t> UIGpuTouchFrame(GlesTestContext& gles);
// One finger event in the frameSize × frameSize view (points from the top
// left), handed over as the shell hands touches over.
void UIGpuTouch(const void* view, int32_t finger, int32_t phase, float x, float y, int32_t frameSize);
// With the environment variable set to a folder, the frame as a PNG there.
void UIGpuCapture(const std::vector<uint8_t>& frame, int32_t frameSize, const char* folderVariable, const char* name);
} // namespace UIGpuSupport
