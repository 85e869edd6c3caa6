/*
 * Prepares the inputs of real-time GI and computes hashes that change with them.
 * BuildEnvironmentInput fills six linear float faces from the render settings: it renders the
 * skybox and reads it back, paints the trilight colours or fills in one flat colour.
 * ComputeEnvironmentInputHash makes the same choice of mode, so a setting that starts to affect
 * one must be added to the other. Hashes are chained through one running value, which makes the
 * order and size of the steps part of the result. The rest creates system textures, gathers lights
 * and finds loaded objects by id.
 */
#include "Runtime/GI/GIInputs.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include "Runtime/GI/LightmapSettings.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/Mono/IGlobalIllumination.h"
#include "Runtime/Mono/ModuleRegistry.h"
#include "Runtime/camera/ImageEffects.h"
#include "Runtime/core/EngineLog.h"
#include "Runtime/core/Hashing/SpookyHash.h"
#include "Runtime/graphics/Image.h"
#include "Runtime/graphics/RenderTexture.h"
#include "Runtime/graphics/TempRenderTexturePool.h"
#include "Runtime/graphics/Texture2D.h"
#include "Runtime/lighting/Light.h"
#include "Runtime/lighting/RenderSettings.h"
#include "Runtime/lighting/Skybox.h"
#include "Runtime/objects/GameObject.h"
#include "Runtime/renderers/MeshRenderer.h"
#include "Runtime/shaders/Material.h"
#include "Runtime/transform/Transform.h"

namespace
{
// What BuildSystemTexture needs to know about a kind; point makes it set filter mode 0.
struct SystemTextureTraits
{
    const char* suffix;
    int32_t format;
    int32_t lightmapFormat;
    int32_t colorSpace;
    bool point;
};

constexpr int32_t kGIHideFlags = 61;
constexpr int32_t kRGBA32 = static_cast<int32_t>(TextureFormat::RGBA32);
constexpr int32_t kARGB32 = static_cast<int32_t>(TextureFormat::ARGB32);
constexpr int32_t kRGB9e5 = static_cast<int32_t>(TextureFormat::RGB9e5Float);

bool SystemTextureTraitsOf(int32_t kind, SystemTextureTraits& traits)
{
    switch (kind)
    {
    case kGIChartingTexture:
        traits = {" Charting", kRGBA32, 0, 1, true};
        return true;
    case kGIAlbedoTexture:
        traits = {" Albedo", kRGBA32, 0, 1, true};
        return true;
    case kGIEmissiveTexture:
        traits = {" Emissive RGBM", kRGBA32, 2, 0, true};
        return true;
    case kGIIrradianceTexture:
        // The one kind whose format depends on the device. The RGBM fallback also needs light-map
        // format 2, where RGB9e5 uses 0.
        if (GetGraphicsCaps().textureFormatSupported[kRGB9e5])
            traits = {" Irradiance RGB9e5", kRGB9e5, 0, 0, false};
        else
            traits = {" Irradiance RGBM", kRGBA32, 2, 0, false};
        return true;
    case kGIDirectionalityTexture:
        traits = {" Directionality RGBM", kRGBA32, 2, 0, false};
        return true;
    case kGIBakedTexture:
        traits = {" Baked", kRGBA32, 2, 1, false};
        return true;
    case kGIBakedDirectionalTexture:
        traits = {" Baked Dir", kRGBA32, 0, 1, false};
        return true;
    case kGIInputWorkspaceTexture:
        traits = {" Input Workspace", kRGBA32, 0, 1, true};
        return true;
    case kGIBakedAlbedoTexture:
        traits = {" Baked Albedo", kARGB32, 0, 1, true};
        return true;
    case kGIBakedEmissiveTexture:
        traits = {" Baked Emissive", kARGB32, 0, 1, true};
        return true;
    case kGIBakedChartingTexture:
        traits = {" Baked Charting", kRGBA32, 0, 1, true};
        return true;
    case kGIBakedTexelValidityTexture:
        traits = {" Baked Texel Validity", kRGBA32, 0, 1, true};
        return true;
    default:
        // The traits are filled in on failure too, so the caller can log the kind and still create
        // a plain RGBA32 texture.
        traits = {"", kRGBA32, 0, 1, false};
        return false;
    }
}

void HashBytes(const void* data, size_t size, Hash128& running)
{
    // The running value is carried from call to call, so swapping two steps gives a different
    // hash.
    SpookyHashV2(data, size, running);
}

int32_t RoundForHash(float value)
{
    // Truncated toward zero; values beyond the int32 range (or NaN) are held
    // at its ends instead of overflowing the conversion.
    const float scaled = value * 1000.0f + 0.5f;
    // The test is negated to catch NaN as well: a comparison with NaN is false, so NaN ends up at
    // INT32_MIN.
    if (!(scaled > -2147483648.0f))
        return INT32_MIN;
    if (scaled >= 2147483648.0f)
        return INT32_MAX;
    // 0.25 becomes 250.5 and is cut to 250, as does 0.2501 with 250.6, so differences well below a
    // thousandth mostly vanish. −0.25 becomes −249.5 and is cut to −249.
    return static_cast<int32_t>(scaled);
}

ColorRGBAf LinearColour(const ColorRGBAf& colour)
{
    // Alpha is carried over unconverted, since it is not a gamma-encoded channel.
    return ColorRGBAf(GammaToLinearChannel(colour.r), GammaToLinearChannel(colour.g), GammaToLinearChannel(colour.b),
                      colour.a);
}

void HashLinearColour(const ColorRGBAf& colour, Hash128& running)
{
    const ColorRGBAf linear = LinearColour(colour);
    const float values[4] = {linear.r, linear.g, linear.b, linear.a};
    HashBytes(values, sizeof(values), running);
}

// The direction the skybox shaders take as the main light's: the sun's
// forward, or straight down the negative z axis without one.
Vector3f SunDirection(const RenderSettings& settings)
{
    const Vector3f down(0.0f, 0.0f, -1.0f);
    Light* sun = settings.GetSun();
    if (sun == nullptr || sun->GetGameObject() == nullptr || sun->GetGameObject()->GetTransform() == nullptr)
        return down;
    // Turns the local −z axis by the sun's transform, so an unrotated sun gives the same vector as
    // having no sun.
    return sun->GetGameObject()->GetTransform()->TransformDirection(down);
}

Material* ResolveSkybox(const RenderSettings& settings)
{
    return settings.m_SkyboxMaterial.Resolve();
}

// The view matrix of cube face f (+X, −X, +Y, −Y, +Z, −Z): looking along the
// face's axis with the cube-map up vector, the camera looking down −z.
Matrix4x4f CubeFaceView(int32_t face)
{
    static const float kForward[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    static const float kUp[6][3] = {{0, -1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}, {0, -1, 0}, {0, -1, 0}};
    const Vector3f f(kForward[face][0], kForward[face][1], kForward[face][2]);
    const Vector3f up(kUp[face][0], kUp[face][1], kUp[face][2]);
    // Cross products of unit vectors at right angles, so nothing needs normalising. For +X, f =
    // (1, 0, 0) and up = (0, −1, 0) give side = (0, 0, −1) and u = (0, −1, 0).
    const Vector3f side(f.y * up.z - f.z * up.y, f.z * up.x - f.x * up.z, f.x * up.y - f.y * up.x);
    const Vector3f u(side.y * f.z - side.z * f.y, side.z * f.x - side.x * f.z, side.x * f.y - side.y * f.x);
    Matrix4x4f view;
    view.MakeIdentity();
    // The third row is −f, which puts what lies ahead at negative view z: for +X a point at x = 5
    // gets z = −5. The translation stays zero, so the eye is at the origin.
    const float rows[3][3] = {{side.x, side.y, side.z}, {u.x, u.y, u.z}, {-f.x, -f.y, -f.z}};
    for (int32_t r = 0; r < 3; ++r)
        for (int32_t c = 0; c < 3; ++c)
            view.Get(r, c) = rows[r][c];
    return view;
}

void FlipRows(ImageBuffer& image)
{
    const int32_t rowBytes = image.GetRowBytes();
    std::vector<uint8_t> scratch(static_cast<size_t>(rowBytes));
    // Swaps rows from the outside in. With 5 rows, 0 and 4 then 1 and 3 change places and row 2
    // stays.
    for (int32_t y = 0; y < image.GetHeight() / 2; ++y)
    {
        uint8_t* top = image.GetRowPtr(y);
        uint8_t* bottom = image.GetRowPtr(image.GetHeight() - 1 - y);
        std::memcpy(scratch.data(), top, size_t(rowBytes));
        std::memcpy(top, bottom, size_t(rowBytes));
        std::memcpy(bottom, scratch.data(), size_t(rowBytes));
    }
}

// Renders the skybox material into the six faces of the environment.
bool RenderSkyboxEnvironment(int32_t res, float* output, const RenderSettings& settings, Material& skybox)
{
    GfxDevice* device = CurrentGfxDevice();
    TempRenderTexturePool* pool = GetTempRenderTexturePool();
    if (device == nullptr || pool == nullptr)
        return false;
    // A frame is begun only if none is open. From here on every exit has to go through finish, or
    // a frame begun here would stay open.
    const bool beganFrame = !device->IsInsideFrame();
    if (beganFrame)
        device->BeginFrame();
    const auto finish = [&](bool result)
    {
        if (beganFrame)
            device->EndFrame();
        return result;
    };
    if (!device->IsValidState())
        return finish(false);

    constexpr int32_t kHalfFloatTarget = 2;
    // Half float keeps sky values above 1; the ARGB32 fallback cuts them off.
    const bool halfFloat = GetGraphicsCaps().renderTextureFormatSupported[kHalfFloatTarget];
    RenderTextureSpec spec;
    spec.width = res;
    spec.height = res;
    spec.depthFormat = 2;
    spec.colorFormat = halfFloat ? kHalfFloatTarget : kRTFormatARGB32;
    // StoreEnvironmentFace accepts just these two formats, so the read-back format must be one of
    // them.
    const TextureFormat readFormat = halfFloat ? TextureFormat::ARGBFloat : TextureFormat::ARGB32;
    RenderTexture* target = pool->GetTemporary(spec);
    if (target == nullptr)
        return finish(false);
    // Texels are taken as linear only when the project is in linear space and the target is not
    // sRGB.
    const bool gammaEncoded = (spec.flags & kSRGB) != 0 || QueryActiveColorSpace() != 1;
    // Six passes are the six faces of the cube; their order is +z, −z, +x,
    // −x, +y, −y.
    static const int32_t kPassOfFace[6] = {2, 3, 4, 5, 0, 1};
    // Face 0 (+X) is drawn with pass 2 and face 5 (−Z) with pass 1. A material with another number
    // of passes is drawn as a sphere for each face.
    const bool sixSided = skybox.GetPassCount() == 6;
    bool readFailed = false;
    {
        RenderTexture* previous = RenderTexture::GetActive();
        // The inner block ends this scope, and so restores the matrices, before the target goes
        // back to the pool.
        DeviceMatrixScope saved(*device);
        RenderTexture::SetActive(target);
        device->SetViewport(GfxRect{0, 0, res, res});
        Matrix4x4f projection;
        // A 90 degree view at aspect 1 covers exactly one cube face, so the six pictures meet at
        // their edges.
        projection.MakePerspective(90.0f, 1.0f, 0.1f, 10.0f);
        device->StoreProjection(projection);
        Matrix4x4f world;
        world.MakeIdentity();
        device->SetWorldMatrixAndType(world, 0);
        SetupSkyboxLighting(*device);
        // The skybox shaders see the sun's direction as the main light's
        // (the direction the sun shines along, or straight down −z without
        // one) and no main-light colour.
        const Vector3f sun = SunDirection(settings);
        int32_t lightPos = -1;
        int32_t lightColor = -1;
        BuiltinShaderState& builtins = device->GetBuiltinState();
        // Written after SetupSkyboxLighting so that these values are the ones in force. A w of 0
        // marks a direction, not a position. A name that is not found is skipped.
        if (FindBuiltinVector("_WorldSpaceLightPos0", lightPos) && lightPos >= 0)
            builtins.vectors[lightPos] = BuiltinVector4{sun.x, sun.y, sun.z, 0.0f};
        if (FindBuiltinVector("_LightColor0", lightColor) && lightColor >= 0)
            builtins.vectors[lightColor] = BuiltinVector4{0.0f, 0.0f, 0.0f, 0.0f};
        ImageBuffer face(res, res, readFormat);
        for (int32_t f = 0; f < 6; ++f)
        {
            device->StoreViewTransform(CubeFaceView(f));
            device->UpdateViewProjectionMatrices();
            // The six faces share one target, so colour and depth of the previous face must go
            // before the next is drawn.
            device->Clear(7u, ColorRGBAf(0, 0, 0, 0), 1.0f, 0);
            if (sixSided)
                DrawSkyboxCubeFace(skybox, kPassOfFace[f]);
            else
                DrawSkyboxSphere(skybox);
            GfxReadbackImage readback = ReadbackImageOf(face);
            if (!device->ReadbackImage(&readback, 0, 0, res, res, 0, 0))
            {
                // A face that could not be read leaves the cube unbuilt.
                readFailed = true;
                break;
            }
            // Faces are stored with the origin at the top left.
            if (GetGraphicsCaps().textureOriginAtBottom)
                FlipRows(face);
            StoreEnvironmentFace(face, f, settings.m_AmbientIntensity, gammaEncoded, output);
        }
        // The failed read breaks out to here as well, so the earlier target is active again before
        // this one is released.
        RenderTexture::SetActive(previous);
    }
    pool->ReleaseTemporary(target);
    // After a failed read the faces stored before it remain in the output, so on false its
    // contents are not a complete cube.
    return finish(!readFailed);
}

float AlbedoBoost()
{
    LightmapSettings* lightmaps = GetLightmapSettings();
    // Without settings the boost counts as 1, so the material hash is then the same as with a
    // boost of 1.
    return lightmaps != nullptr ? lightmaps->GetGISettings().m_AlbedoBoost : 1.0f;
}

// Two 64-bit halves leave no padding between or after them, which matters because the sorted array
// is hashed as raw bytes.
struct MaterialPropertyHash
{
    uint64_t first;
    uint64_t second;
    bool operator<(const MaterialPropertyHash& other) const
    {
        return first != other.first ? first < other.first : second < other.second;
    }
};

MaterialPropertyHash HashNamedValue(FastPropertyName name, const void* value, size_t size)
{
    Hash128 running;
    // The name's text is hashed instead of its FastPropertyName, so the result does not depend on
    // how names are represented at run time.
    const char* text = FastPropertyName::GetName(name);
    if (text != nullptr)
        HashBytes(text, std::strlen(text), running);
    HashBytes(value, size, running);
    return {running.hash1, running.hash2};
}
} // namespace

Texture2D* CreateTexture2DObject(int32_t awakeMode, MemoryLabel label)
{
    auto* texture =
        static_cast<Texture2D*>(Object::Produce(Texture2D::GetClassInfoStatic(), 0, label, kCreateObjectDefault));
    if (texture == nullptr)
        return nullptr;
    texture->Reset();
    // Runs after Reset, so the texture is handed out reset and loaded but still without a size;
    // BuildSystemTexture sets that through InitTexture.
    texture->OnLoaded(awakeMode);
    return texture;
}

Texture2D* BuildSystemTexture(int32_t width, int32_t height, int32_t kind)
{
    SystemTextureTraits traits;
    // An unknown kind is logged but does not stop the creation; the texture gets the default
    // traits and no suffix.
    if (!SystemTextureTraitsOf(kind, traits))
        VELTO_LOG_ERROR("Explicitly handle all the GI texture types in BuildSystemTexture.");

    char name[64];
    std::snprintf(name, sizeof(name), "Velto GI (%dx%d)", width, height);
    Texture2D* texture = CreateTexture2DObject(4, kMemBaseObject);
    if (texture == nullptr)
        return nullptr;
    texture->SetHideFlags(kGIHideFlags);
    if (!texture->InitTexture(width, height, traits.format, 0u, 1, -1))
    {
        // The half-made object is destroyed here, as the caller sees only null and could not
        // release it.
        DestroyObject(texture);
        return nullptr;
    }
    // A 64 × 32 albedo texture is called "Velto GI (64x32) Albedo".
    texture->SetName((core::string(name) + traits.suffix).c_str());
    texture->SetLightmapFormat(traits.lightmapFormat);
    texture->SetWrapMode(1);
    texture->SetColorSpace(traits.colorSpace);
    // Must come before the clearing, so that the zeros go into this texture's own pixels and not
    // into shared data.
    texture->UnshareImageData();
    if (SharedTextureData* store = texture->GetStore())
        std::memset(store->GetLevelData(0, 0), 0, static_cast<size_t>(store->GetImageSize()));
    // Follows the clearing, so what gets applied is the zeroed image.
    texture->Apply(false, false);
    if (traits.point)
        texture->SetFilterMode(0);
    return texture;
}

void FillEnvironmentFlat(int32_t res, const ColorRGBAf& colour, float* output)
{
    const ColorRGBAf linear = LinearColour(colour);
    // Counted in 64 bits so that a large res cannot overflow. For res 64 this is 24576 texels, and
    // the output must hold four floats for each, 98304 in all.
    const int64_t texels = int64_t(res) * res * 6;
    for (int64_t i = 0; i < texels; ++i)
    {
        float* texel = output + i * 4;
        texel[0] = linear.r;
        texel[1] = linear.g;
        texel[2] = linear.b;
        texel[3] = linear.a;
    }
}

void StoreEnvironmentFace(const ImageView& image, int32_t face, float multiplier, bool gammaEncoded, float* output)
{
    const bool bytes = image.GetFormat() == TextureFormat::ARGB32;
    // Any other format leaves the output as it was, without a report to the caller.
    if (!bytes && image.GetFormat() != TextureFormat::ARGBFloat)
        return;
    const int32_t width = image.GetWidth();
    const int32_t height = image.GetHeight();
    // The faces lie one after another: with 64 × 64 texels, face 2 starts at float 2 * 4096 * 4 =
    // 32768.
    float* faceStart = output + int64_t(face) * width * height * 4;
    for (int32_t y = 0; y < height; ++y)
    {
        const uint8_t* row = image.GetRowPtr(y);
        for (int32_t x = 0; x < width; ++x)
        {
            float rgb[3];
            // Alpha comes first in both formats, so red starts at byte 1, or at byte 4 for floats.
            // The float is copied out because the row is a byte pointer.
            for (int32_t c = 0; c < 3; ++c)
            {
                if (bytes)
                    rgb[c] = row[x * 4 + 1 + c] / 255.0f;
                else
                    std::memcpy(&rgb[c], row + x * 16 + (1 + c) * 4, 4);
            }
            float* texel = faceStart + (int64_t(y) * width + x) * 4;
            for (int32_t c = 0; c < 3; ++c)
            {
                // The multiplier acts on the gamma value, so a linear source is encoded first and
                // both kinds share one path. Because the result is then decoded, a multiplier of 2
                // raises the linear light by more than a factor of 2.
                const float v = gammaEncoded ? rgb[c] : LinearToGammaChannel(rgb[c]);
                texel[c] = GammaToLinearChannel(multiplier * v);
            }
            texel[3] = 1.0f;
        }
    }
}

bool BuildEnvironmentInput(int32_t res, float* output)
{
    if (output == nullptr || res <= 0)
        return false;
    RenderSettings* settings = GetRenderSettings();
    if (settings == nullptr)
        return false;
    // Skybox mode without a material falls through to the flat sky colour at the end. A skybox
    // that fails to render returns false instead and gets no such fallback.
    if (settings->m_AmbientMode == kAmbientModeSkybox)
    {
        if (Material* skybox = ResolveSkybox(*settings))
            return RenderSkyboxEnvironment(res, output, *settings, *skybox);
    }
    if (settings->m_AmbientMode == kAmbientModeTrilight)
    {
        // +X, −X, +Y, −Y, +Z, −Z.
        const ColorRGBAf* colours[6] = {&settings->m_AmbientEquatorColor, &settings->m_AmbientEquatorColor,
                                        &settings->m_AmbientSkyColor,     &settings->m_AmbientGroundColor,
                                        &settings->m_AmbientEquatorColor, &settings->m_AmbientEquatorColor};
        ImageBuffer face(res, res, TextureFormat::ARGB32);
        for (int32_t f = 0; f < 6; ++f)
        {
            // The colour is reduced to 8 bits per channel here, so the trilight faces hold 256
            // steps where the flat fill keeps full floats.
            const ColorRGBA32 bytes = ColorRGBA32::FromColorRGBA(*colours[f]);
            for (int32_t y = 0; y < res; ++y)
            {
                uint8_t* row = face.GetRowPtr(y);
                for (int32_t x = 0; x < res; ++x)
                {
                    // Alpha first, the byte order StoreEnvironmentFace reads for ARGB32.
                    row[x * 4 + 0] = bytes.a;
                    row[x * 4 + 1] = bytes.r;
                    row[x * 4 + 2] = bytes.g;
                    row[x * 4 + 3] = bytes.b;
                }
            }
            // A multiplier of 1 means that the ambient intensity does not act on trilight colours,
            // which is why the trilight hash leaves it out.
            StoreEnvironmentFace(face, f, 1.0f, true, output);
        }
        return true;
    }
    FillEnvironmentFlat(res, settings->m_AmbientSkyColor, output);
    return true;
}

Hash128 HashRoundedVector3(const Vector3f& value)
{
    // Rounded to thousandths before hashing, so slight floating-point noise seldom changes the
    // hash; HashRoundedMatrix does the same for its 16 elements.
    const int32_t rounded[3] = {RoundForHash(value.x), RoundForHash(value.y), RoundForHash(value.z)};
    Hash128 running;
    HashBytes(rounded, sizeof(rounded), running);
    return running;
}

Hash128 HashRoundedMatrix(const Matrix4x4f& value)
{
    int32_t rounded[16];
    for (int32_t i = 0; i < 16; ++i)
        rounded[i] = RoundForHash(value[i]);
    Hash128 running;
    HashBytes(rounded, sizeof(rounded), running);
    return running;
}

Hash128 HashMaterialGIProperties(const Material& material)
{
    std::vector<MaterialPropertyHash> entries;
    const VeltoPropertySheet& sheet = material.m_SavedProperties;
    for (const auto& [name, texEnv] : sheet.m_TexEnvs)
    {
        // Widened to 64 bits so that exactly 8 bytes are hashed. The reference counts, not the
        // pixels: repainting the same texture leaves this entry unchanged.
        const int64_t texture = texEnv.m_Texture;
        entries.push_back(HashNamedValue(name, &texture, 8));
    }
    for (const auto& [name, value] : sheet.m_Floats)
        entries.push_back(HashNamedValue(name, &value, 4));
    for (const auto& [name, colour] : sheet.m_Colors)
    {
        const float values[4] = {colour.r, colour.g, colour.b, colour.a};
        entries.push_back(HashNamedValue(name, values, 16));
    }
    // Sorting makes the hash independent of the order in which the sheet's containers are walked.
    std::sort(entries.begin(), entries.end());

    Hash128 running;
    // An empty list is still one hash step (of no bytes), from a valid address.
    const MaterialPropertyHash none{0, 0};
    HashBytes(entries.empty() ? &none : entries.data(), entries.size() * sizeof(MaterialPropertyHash), running);
    HashBytes(&material.m_LightmapFlags, 4, running);
    HashBytes(material.m_ShaderKeywords.c_str(), material.m_ShaderKeywords.size(), running);
    // Colour space and albedo boost are project-wide, so changing either one changes the hash of
    // every material.
    const int32_t colorSpace = QueryActiveColorSpace();
    HashBytes(&colorSpace, 4, running);
    const float boost = AlbedoBoost();
    HashBytes(&boost, 4, running);
    return running;
}

// The skybox's part of the environment hash: its GI-relevant material
// properties, the sun direction it is lit from and the ambient intensity.
Hash128 ComputeSkyboxInputHash(const RenderSettings& settings, const Material& skybox)
{
    Hash128 running = HashMaterialGIProperties(skybox);
    // The direction enters rounded, so a minute turn of the sun is mostly ignored, while the
    // intensity below enters bit for bit.
    const Hash128 direction = HashRoundedVector3(SunDirection(settings));
    HashBytes(&direction, sizeof(direction), running);
    HashBytes(&settings.m_AmbientIntensity, 4, running);
    return running;
}

Hash128 ComputeEnvironmentInputHash()
{
    Hash128 running;
    RenderSettings* settings = GetRenderSettings();
    // Without settings the hash stays at its initial value, with neither the mode nor the constant
    // mixed in.
    if (settings == nullptr)
        return running;
    // Null in the other modes and also when skybox mode has no material. The latter case then
    // hashes the flat sky colour, matching what BuildEnvironmentInput fills in.
    Material* skybox = settings->m_AmbientMode == kAmbientModeSkybox ? ResolveSkybox(*settings) : nullptr;
    if (skybox != nullptr)
        running = ComputeSkyboxInputHash(*settings, *skybox);
    else if (settings->m_AmbientMode == kAmbientModeTrilight)
    {
        HashLinearColour(settings->m_AmbientSkyColor, running);
        HashLinearColour(settings->m_AmbientEquatorColor, running);
        HashLinearColour(settings->m_AmbientGroundColor, running);
    }
    else
    {
        const ColorRGBAf& sky = settings->m_AmbientSkyColor;
        // A black sky adds no step, whatever its alpha.
        if (sky.r != 0.0f || sky.g != 0.0f || sky.b != 0.0f)
            HashLinearColour(sky, running);
    }
    // Keeps modes apart that would otherwise hash alike, such as flat black and a skybox mode
    // without a material over a black sky.
    HashBytes(&settings->m_AmbientMode, 4, running);
    const uint32_t constant = 0x0C02D526u;
    HashBytes(&constant, 4, running);
    return running;
}

int32_t GatherRealtimeGILights(std::vector<Light*>& lights, int32_t mask)
{
    // The list is added to, not cleared, and the result counts the lights of this call alone. The
    // pointers are borrowed and hold only as long as the lights exist.
    int32_t added = 0;
    ForEachActiveLight(
        [&](Light& light)
        {
            if (light.IsPersistent() || !light.GetEnabled() || light.GetGameObject() == nullptr ||
                !light.GetGameObject()->IsActiveInHierarchy())
                return;
            const SharedLightData& data = light.GetData();
            // One shared bit is enough: for mask 5 a light with mask 4 is taken and one with mask
            // 2 is not. Lights of zero or negative intensity are left out.
            if (data.intensity > 0.0f && (data.GetLightmappingMask() & mask) != 0)
            {
                lights.push_back(&light);
                ++added;
            }
        });
    return added;
}

Hash128 ComputeLightGIHash(const Light& light)
{
    const SharedLightData& data = light.GetData();
    Hash128 running;
    HashBytes(&data.type, 4, running);
    // A copy, so clearing the position below does not touch the light itself.
    Matrix4x4f lightToWorld = data.lightToWorld;
    if (data.type == kLightDirectional)
    {
        // Elements 12 to 14 are the translation. A directional light shines the same from
        // anywhere, so moving it without turning it must not change the hash.
        lightToWorld[12] = 0.0f;
        lightToWorld[13] = 0.0f;
        lightToWorld[14] = 0.0f;
        lightToWorld[15] = 1.0f;
    }
    const Hash128 matrix = HashRoundedMatrix(lightToWorld);
    HashBytes(&matrix, sizeof(matrix), running);
    const float range = data.GetEffectiveRange();
    HashBytes(&range, 4, running);
    HashBytes(&data.spotAngle, 4, running);
    const float colour[4] = {data.color.r, data.color.g, data.color.b, data.color.a};
    // Unlike the matrix, the colour and the values after it are hashed unrounded, so the smallest
    // change counts.
    HashBytes(colour, sizeof(colour), running);
    HashBytes(&data.intensity, 4, running);
    HashBytes(&data.bounceIntensity, 4, running);
    HashBytes(&data.shadows.m_Type, 4, running);
    HashBytes(&data.colorTemperature, 4, running);
    const LightIntensityFlags flags = QueryLightIntensityFlags();
    // Turned into bytes of exactly 0 or 1, so the hash does not depend on how the flags are
    // stored.
    const uint8_t switches[2] = {uint8_t(flags.linearIntensity ? 1 : 0), uint8_t(flags.useColorTemperature ? 1 : 0)};
    HashBytes(&switches[0], 1, running);
    HashBytes(&switches[1], 1, running);
    const uint8_t zeros[16] = {};
    HashBytes(zeros, sizeof(zeros), running);
    return running;
}

void NotifyGIOutputChanged()
{
    // Does nothing while no global illumination module is registered.
    if (IGlobalIllumination* listener = ModuleRegistry::GlobalIllumination())
        listener->OnGIOutputChanged();
}

Object* FindLoadedObject(int32_t instanceID)
{
    return FindInstanceIDInMemory(instanceID);
}

MeshRenderer* FindLoadedMeshRenderer(int32_t instanceID)
{
    Object* object = FindLoadedObject(instanceID);
    // The exact class match is what makes the static_cast valid. An unknown id, another class or a
    // derived class gives null; FindLoadedLight follows the same rule.
    return object != nullptr && object->GetClassInfo() == MeshRenderer::GetClassInfoStatic()
               ? static_cast<MeshRenderer*>(object)
               : nullptr;
}

Light* FindLoadedLight(int32_t instanceID)
{
    Object* object = FindLoadedObject(instanceID);
    return object != nullptr && object->GetClassInfo() == Light::GetClassInfoStatic() ? static_cast<Light*>(object)
                                                                                      : nullptr;
}
