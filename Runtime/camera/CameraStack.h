#pragma once
// Camera stacks: consecutive cameras that draw into the same target share a
// stack, which decides once where they draw (type 0 the stack's intermediate
// texture, 1 the camera's own target, 2 the back buffer) and owns up to
// twenty built-in temporary textures the loops create on demand; all return
// to the pool when the stack ends. Main thread.
#include <cstdint>

#include "Runtime/camera/CameraServices.h"
#include "Runtime/core/Containers/DynamicArray.h"
#include "Runtime/math/Rect.h"

class Camera;
struct RenderSurfaceBase;

enum CameraTargetType : int32_t
{
    kCameraTargetIntermediate = 0,
    kCameraTargetOwn = 1,
    kCameraTargetBackBuffer = 2,
};

struct CameraTargetDescription
{
    Rectf viewport;
    RenderTextureID targetTexture = 0;
    RenderSurfaceBase* colorSurfaces[8] = {};
    RenderSurfaceBase* depthSurface = nullptr;
    int32_t targetDisplay = 0;
    int32_t explicitBufferCount = 0;

    static CameraTargetDescription Of(const Camera& camera);
    bool operator==(const CameraTargetDescription& other) const;
};

struct CameraStackFlags
{
    bool needsIntermediate = false;
    bool hdr = false;
    bool deferred = false;
    bool msaa = false;
    bool hasCommandBuffers = false;
};

struct CameraStack
{
    dynamic_array<int32_t> cameras;
    CameraTargetDescription description;
    CameraStackFlags flags;
};

// Groups the enabled cameras of the list (instance IDs, in order) into stacks.
void BuildCameraStacks(const dynamic_array<int32_t>& cameras, dynamic_array<CameraStack>& stacks);

constexpr int32_t kBuiltinTemporaryCount = 20;

class CameraStackState
{
public:
    CameraStackState() = default;
    ~CameraStackState();
    CameraStackState(const CameraStackState&) = delete;
    CameraStackState& operator=(const CameraStackState&) = delete;

    void Begin(const CameraStack& stack);
    void BeginForCamera(Camera& camera);
    void SetCurrentCamera(Camera* camera) { m_Current = camera; }
    // Returns every built-in texture and the intermediate texture to the pool.
    void End();

    // The texture the stack's cameras draw into (0: the back buffer); the
    // intermediate texture is made on first use.
    RenderTextureID GetTarget();
    RenderTextureID GetCameraTexture(bool final);
    RenderTextureID GetFinalDestination() const;
    RenderTextureID GetBuiltinTemporary(int32_t type, int32_t width, int32_t height, int32_t depthFormat,
                                        int32_t colorFormat, uint32_t flags, int32_t readWrite, int32_t antiAliasing);

    CameraTargetType GetTargetType() const { return m_TargetType; }
    // The camera being rendered switched to another target texture.
    void SetTargetTexture(RenderTextureID texture) { m_Description.targetTexture = texture; }
    const CameraStackFlags& GetFlags() const { return m_Flags; }
    Camera* GetFirstCamera() const { return m_First; }
    Camera* GetLastCamera() const { return m_Last; }
    Camera* GetCurrentCamera() const { return m_Current; }
    RenderTextureID GetIntermediateTexture() const { return m_Intermediate; }
    // The built-in texture of the type as made so far (0 when not made or
    // the type is outside 0..19).
    RenderTextureID GetBuiltinSlot(int32_t type) const
    {
        return type >= 0 && type < kBuiltinTemporaryCount ? m_Builtins[type] : 0;
    }

private:
    void DecideTargetType();

    RenderTextureID m_Builtins[kBuiltinTemporaryCount] = {};
    RenderTextureID m_Intermediate = 0;
    CameraTargetType m_TargetType = kCameraTargetBackBuffer;
    Camera* m_Current = nullptr;
    Camera* m_First = nullptr;
    Camera* m_Last = nullptr;
    CameraTargetDescription m_Description;
    CameraStackFlags m_Flags;
};

// A one-camera stack for a camera rendered outside the registry's loop: it
// installs the camera and a new state as current and reinstalls the previous
// ones when it ends.
class CameraStackScope
{
public:
    explicit CameraStackScope(Camera& camera);
    ~CameraStackScope();
    CameraStackScope(const CameraStackScope&) = delete;
    CameraStackScope& operator=(const CameraStackScope&) = delete;

private:
    CameraStackState m_State;
    int32_t m_PreviousCamera = 0;
    CameraStackState* m_PreviousStack = nullptr;
};

// The colour format for camera-sized textures.
int32_t ChooseCameraColorFormat(bool hdr, bool deferred, bool ldrDefaultOnly);
// The quality level's anti-aliasing clamped to 1..8; 1 without multisampling.
int32_t GetQualityAntiAliasingSamples();
