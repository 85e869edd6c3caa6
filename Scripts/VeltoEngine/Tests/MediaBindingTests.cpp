// The media wrappers on the script runtime alone: each names its exact
// internal call when that is not bound, and, over natives of the tests' own,
// hands the natives exactly the arguments the engine expects.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "Platform/ambrel/ManagedObject.h"
#include "Platform/corlib/List.h"
#include "Scripts/VeltoEngine/Camera.h"
#include "Scripts/VeltoEngine/Material.h"
#include "Scripts/VeltoEngine/Mesh.h"
#include "Scripts/VeltoEngine/Renderer.h"
#include "Scripts/VeltoEngine/Tests/ValueTypeTestSupport.h"
#include "Scripts/VeltoEngine/Texture.h"

namespace
{
using velto_values_test::CatchRaised;
using velto_values_test::RegisterTestNative;

// A wrapper bound to no engine object: only the natives see it.
template <typename T>
Ref<T> MediaUnbound()
{
    // Allocation runs no constructor of T. That matters for Texture2D and Mesh, whose constructors
    // call an Internal_Create native: the missing-method test would then name that native instead
    // of the one the case is about.
    return Ref<T>(static_cast<T*>(ambrel::AllocateObject(ambrel::ClassOf<T>())));
}

// One row of the table below: internalCall is the whole expected exception message, and name just
// labels a failure.
struct MediaMissingCase
{
    const char* name;
    // Deferred, so that the raise happens inside CatchRaised and not while the table is being
    // built.
    std::function<void()> call;
    const char* internalCall;
};

// None of these natives is registered in this process.
TEST(MediaBindingTest, AnUnboundNativeRaisesMissingMethodNamingIt)
{
    // Needed before the first case runs, because most cases allocate a managed object.
    velto_values_test::EnsureValueTypeRuntime();
    // The expected names carry their full parameter lists. Some differ from the member called:
    // GetTextureOffset(3) goes through the shared scale-and-offset native with a Vector4, and the
    // one-argument LoadImage ends in the native that also takes a Boolean. Its null argument must
    // not raise anything before the native is looked up.
    const MediaMissingCase cases[] = {
        {"ScreenPointToRay",
         [] { MediaUnbound<VeltoEngine::Camera>()->ScreenPointToRay(VeltoEngine::Vector3(1, 2, 0)); },
         "VeltoEngine.Camera::INTERNAL_CALL_ScreenPointToRay(VeltoEngine.Camera,VeltoEngine.Vector3&,"
         "VeltoEngine.Ray&)"},
        {"allCameras", [] { VeltoEngine::Camera::get_allCameras(); }, "VeltoEngine.Camera::get_allCameras()"},
        {"materials", [] { MediaUnbound<VeltoEngine::Renderer>()->get_materials(); },
         "VeltoEngine.Renderer::get_materials()"},
        {"textureOffsetById", [] { MediaUnbound<VeltoEngine::Material>()->GetTextureOffset(3); },
         "VeltoEngine.Material::INTERNAL_CALL_GetTextureScaleAndOffsetImpl(VeltoEngine.Material,System.Int32,"
         "VeltoEngine.Vector4&)"},
        {"loadImage", [] { MediaUnbound<VeltoEngine::Texture2D>()->LoadImage(nullptr); },
         "VeltoEngine.Texture2D::LoadImage(System.Byte[],System.Boolean)"},
        {"subMeshCount", [] { MediaUnbound<VeltoEngine::Mesh>()->get_subMeshCount(); },
         "VeltoEngine.Mesh::get_subMeshCount()"},
    };
    for (const MediaMissingCase& c : cases)
    {
        const velto_values_test::RaisedException raised = CatchRaised(c.call);
        EXPECT_EQ(raised.className, "MissingMethodException") << c.name;
        EXPECT_EQ(raised.message, c.internalCall) << c.name;
    }
}

// What the fakes below were handed, one line per call.
std::vector<std::string>& MediaCalls()
{
    // Shared by the fakes and kept for the life of the process, so a test clears it before each
    // batch it wants to compare.
    static std::vector<std::string> s_Calls;
    return s_Calls;
}

void MediaRecord(std::string line)
{
    MediaCalls().push_back(std::move(line));
}

System::Object* MediaFakeGetTemporary(int32_t width, int32_t height, int32_t depth, int32_t format, int32_t readWrite,
                                      int32_t antiAliasing)
{
    MediaRecord("temporary " + std::to_string(width) + "x" + std::to_string(height) + " depth " +
                std::to_string(depth) + " format " + std::to_string(format) + " rw " + std::to_string(readWrite) +
                " aa " + std::to_string(antiAliasing));
    // The test reads just the log, so no texture is made and the wrapper has to accept a null
    // result.
    return nullptr;
}

// The first argument is the texture under construction and is not logged. The native pointer is
// reduced to present or absent, which keeps the expected line free of addresses.
void MediaFakeTextureCreate(System::Object*, int32_t width, int32_t height, int32_t format, int32_t mipmap,
                            int32_t linear, void* native)
{
    MediaRecord("texture " + std::to_string(width) + "x" + std::to_string(height) + " format " +
                std::to_string(format) + " mip " + std::to_string(mipmap) + " linear " + std::to_string(linear) +
                (native == nullptr ? " no native" : " native"));
}

void MediaFakeSetActive(System::Object* texture)
{
    MediaRecord(texture == nullptr ? "active screen" : "active texture");
}

// What MediaFakeCanAccess answers. It outlives a test, so whoever sets it to false must set it
// back.
bool s_MediaMeshReadable = true;

void MediaFakeMeshCreate(System::Object*)
{
    MediaRecord("mesh");
}

int32_t MediaFakeCanAccess(System::Object*)
{
    return s_MediaMeshReadable ? 1 : 0;
}

void MediaFakeCantAccess(System::Object*, int32_t channel)
{
    MediaRecord("cannot access " + std::to_string(channel));
}

// A list's first field is its items array, as the engine's native reads it.
System::Array* MediaFakeExtract(System::Object* list)
{
    // Logged before the null check, so a null list also leaves an "extract" line.
    MediaRecord("extract");
    System::Array* items = nullptr;
    // Skips the object header and copies the pointer behind it, so this depends on the items array
    // staying the first field of List. The array is the whole backing store: its length is the
    // list's capacity, not its count.
    if (list != nullptr)
        std::memcpy(&items, reinterpret_cast<const char*>(list) + sizeof(System::Object), sizeof(items));
    return items;
}

void MediaFakeSetChannel(System::Object*, int32_t channel, int32_t format, int32_t dimension, System::Array* values,
                         int32_t count)
{
    MediaRecord("channel " + std::to_string(channel) + " format " + std::to_string(format) + " dimension " +
                std::to_string(dimension) + (values == nullptr ? " null" : " array") + " count " +
                std::to_string(count));
}

// The arguments the engine's natives decode: the default render-texture
// description, the 4-byte colour mip-mapped texture, the screen as target,
// and the mesh channels' formats, dimensions and counts.
TEST(MediaBindingTest, WrappersHandTheNativesTheEnginesArguments)
{
    velto_values_test::EnsureValueTypeRuntime();
    // Names are registered here without a parameter list. The fakes go in as untyped pointers, so
    // the compiler cannot compare their signatures with what the wrappers call; a changed native
    // signature has to be followed by hand in the fake.
    RegisterTestNative("VeltoEngine.RenderTexture::GetTemporary",
                       reinterpret_cast<const void*>(&MediaFakeGetTemporary));
    RegisterTestNative("VeltoEngine.Texture2D::Internal_Create",
                       reinterpret_cast<const void*>(&MediaFakeTextureCreate));
    RegisterTestNative("VeltoEngine.RenderTexture::set_active", reinterpret_cast<const void*>(&MediaFakeSetActive));
    RegisterTestNative("VeltoEngine.Mesh::Internal_Create", reinterpret_cast<const void*>(&MediaFakeMeshCreate));
    RegisterTestNative("VeltoEngine.Mesh::get_canAccess", reinterpret_cast<const void*>(&MediaFakeCanAccess));
    RegisterTestNative("VeltoEngine.Mesh::PrintErrorCantAccessMesh",
                       reinterpret_cast<const void*>(&MediaFakeCantAccess));
    RegisterTestNative("VeltoEngine.Mesh::ExtractArrayFromList", reinterpret_cast<const void*>(&MediaFakeExtract));
    RegisterTestNative("VeltoEngine.Mesh::SetArrayForChannelImpl", reinterpret_cast<const void*>(&MediaFakeSetChannel));
    MediaCalls().clear();

    // Only width, height and depth are passed. The format 7, rw 0 and aa 1 in the expected lines
    // are filled in by the wrapper and must not vary with the depth.
    for (int32_t depth : {0, 16, 24})
        VeltoEngine::RenderTexture::GetTemporary(64, 32, depth);
    // The two-argument constructor supplies the rest: format 4, mip 1, linear 0 and a null native
    // pointer.
    New<VeltoEngine::Texture2D>(8, 4);
    VeltoEngine::RenderTexture::set_active(nullptr);
    EXPECT_EQ(MediaCalls(), (std::vector<std::string>{
                                "temporary 64x32 depth 0 format 7 rw 0 aa 1",
                                "temporary 64x32 depth 16 format 7 rw 0 aa 1",
                                "temporary 64x32 depth 24 format 7 rw 0 aa 1",
                                "texture 8x4 format 4 mip 1 linear 0 no native",
                                "active screen",
                            }));

    // Drops the lines of the first half, so the mesh sequence is compared from its own start.
    MediaCalls().clear();
    Ref<VeltoEngine::Mesh> mesh = New<VeltoEngine::Mesh>();
    // An array setter hands its array over directly, so no "extract" line precedes this one; a
    // null array goes out with count 0.
    mesh->set_vertices(nullptr);
    Ref<System::Collections::Generic::List<VeltoEngine::Color32>> colours =
        New<System::Collections::Generic::List<VeltoEngine::Color32>>();
    // Capacity 8 against three items tells the two sizes apart: the expected count 3 shows that
    // the list's count is sent, not the length of the extracted array.
    colours->set_Capacity(8);
    for (int i = 0; i < 3; ++i)
        colours->Add(VeltoEngine::Color32(1, 2, 3, 4));
    mesh->SetColor32List(colours);
    // Left empty on purpose: the backing array still exists, so the native gets an array with
    // count 0, unlike the null list below.
    Ref<System::Collections::Generic::List<VeltoEngine::Vector2>> uvs =
        New<System::Collections::Generic::List<VeltoEngine::Vector2>>();
    // UV sets start at channel 3, so index 2 becomes channel 5 and index 3 becomes channel 6. The
    // plain uv property is index 0, channel 3.
    mesh->SetUVList(2, uvs);
    mesh->SetUVList(3, nullptr);
    // With the mesh unreadable, set_uv must report channel 3 through PrintErrorCantAccessMesh and
    // send no channel data.
    s_MediaMeshReadable = false;
    mesh->set_uv(nullptr);
    s_MediaMeshReadable = true;
    EXPECT_EQ(MediaCalls(), (std::vector<std::string>{
                                "mesh",
                                "channel 0 format 0 dimension 3 null count 0",
                                "extract",
                                "channel 2 format 2 dimension 1 array count 3",
                                "extract",
                                "channel 5 format 0 dimension 2 array count 0",
                                "extract",
                                "channel 6 format 0 dimension 2 null count 0",
                                "cannot access 3",
                            }));
}
} // namespace
