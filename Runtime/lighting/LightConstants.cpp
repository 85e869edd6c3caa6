/*
 * Translates light records into the shader vectors, matrices, textures and keywords used for
 * drawing. SetForwardBaseLights packs up to four vertex lights and passes the main light on to
 * SetMainLightConstants; SetVertexLitLights packs up to eight lights into records for
 * SetVertexLitLightConstants. Both paths write the same numbered colour properties, so on a shared
 * sheet the later call wins. The remaining functions turn viewport fractions into a pixel scissor
 * rectangle.
 */
#include "Runtime/lighting/LightConstants.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/lighting/ForwardLightList.h"
#include "Runtime/lighting/SharedLightData.h"
#include "Runtime/shaders/DynamicPropertySheet.h"
#include "Runtime/shaders/ShaderKeywords.h"

namespace
{
constexpr int32_t kTextureDimension2D = 2;
constexpr int32_t kTextureDimensionCube = 4;

// Holds each property name ready-made, so setting a constant builds no string. The constructor
// fills the numbered arrays; index 3 of colors, for example, is "velto_LightColor3".
struct LightNames
{
    FastPropertyName lightPos{"_WorldSpaceLightPos0"};
    FastPropertyName lightColor{"_LightColor0"};
    FastPropertyName lightTexture{"_LightTexture0"};
    FastPropertyName worldToLight{"velto_WorldToLight"};
    FastPropertyName posX{"velto_4LightPosX0"};
    FastPropertyName posY{"velto_4LightPosY0"};
    FastPropertyName posZ{"velto_4LightPosZ0"};
    FastPropertyName atten4{"velto_4LightAtten0"};
    FastPropertyName vertexParams{"velto_VertexLightParams"};
    FastPropertyName colors[8];
    FastPropertyName positions[8];
    FastPropertyName spotDirections[8];
    FastPropertyName attens[8];
    LightNames()
    {
        char text[32];
        for (int i = 0; i < 8; ++i)
        {
            std::snprintf(text, sizeof(text), "velto_LightColor%d", i);
            colors[i] = FastPropertyName(text);
            std::snprintf(text, sizeof(text), "velto_LightPosition%d", i);
            positions[i] = FastPropertyName(text);
            std::snprintf(text, sizeof(text), "velto_SpotDirection%d", i);
            spotDirections[i] = FastPropertyName(text);
            std::snprintf(text, sizeof(text), "velto_LightAtten%d", i);
            attens[i] = FastPropertyName(text);
        }
    }
};

const LightNames& Names()
{
    // Created on first use rather than at program start, then shared by every caller.
    static const LightNames s_Names;
    return s_Names;
}

// Clears a contiguous run of bits, so the light-type keywords must stay between these two in the
// enumeration. The vertex-light keyword has to lie outside the run: SetForwardBaseLights sets it
// before the main light's keywords are cleared and set.
void ClearLightKeywords(KeywordBitSet& keywords)
{
    for (int32_t bit = kLightKeywordSpot; bit <= kLightKeywordPointCookie; ++bit)
        keywords.Reset(bit);
}

void SetLightTexture(const SharedLightData& light, const LightTextureInfo& cookie, int32_t defaultSpotTexture,
                     int32_t attenuationTexture, float multiplier, DynamicPropertySheet& sheet)
{
    const float color[4] = {light.gpuData.color[0] * multiplier, light.gpuData.color[1] * multiplier,
                            light.gpuData.color[2] * multiplier, light.gpuData.color[3] * multiplier};
    sheet.SetBuiltinVector(Names().lightColor, color);
    // Decided by the texture ID, while SetLightKeywords and ComputeLightMatrix go by
    // light.hasCookie; the two must agree for the shader variant to match the bound texture.
    const bool hasCookie = cookie.textureID != 0;
    switch (light.type)
    {
    case kLightPoint:
        // A point cookie is a cube map, but the fallback attenuation texture is 2D, so the
        // dimension changes together with the texture.
        if (hasCookie)
            sheet.SetTextureByID(Names().lightTexture, static_cast<int32_t>(cookie.textureID), kTextureDimensionCube,
                                 0);
        else
            sheet.SetTextureByID(Names().lightTexture, attenuationTexture, kTextureDimension2D, 0);
        break;
    case kLightSpot:
        // A spot light has a single keyword with or without a cookie, so a texture is bound in
        // both cases.
        sheet.SetTextureByID(Names().lightTexture,
                             hasCookie ? static_cast<int32_t>(cookie.textureID) : defaultSpotTexture,
                             kTextureDimension2D, 0);
        break;
    case kLightDirectional:
        // Without a cookie the property is left as it was; the plain directional keyword is the
        // one chosen then.
        if (hasCookie)
            sheet.SetTextureByID(Names().lightTexture, static_cast<int32_t>(cookie.textureID), kTextureDimension2D, 0);
        break;
    default:
        break;
    }
}
} // namespace

// Computes 1 / (1 + 25 d² / r²) for four lights at once. At half the range this is 1 / 7.25, about
// 0.14, and at the full range 1 / 26, about 0.04, so the falloff does not reach zero at the edge.
// A squared range of zero or less gives 0 instead of a division by zero.
void LightAttenuation4(const float rangeSquared[4], const float distanceSquared[4], float out[4])
{
    for (int i = 0; i < 4; ++i)
        out[i] = rangeSquared[i] > 0.0f ? 1.0f / (25.0f / rangeSquared[i] * distanceSquared[i] + 1.0f) : 0.0f;
}

float GetSignedLimit(int32_t renderMode)
{
    static const float kLimits[3] = {0.0f, 1000.0f, -1000.0f};
    // The bounds test protects the table lookup; modes other than 0, 1 and 2 give 0.
    return renderMode >= 0 && renderMode < 3 ? kLimits[renderMode] : 0.0f;
}

void SetLightKeywords(const SharedLightData& light, KeywordBitSet& keywords)
{
    // Clearing first leaves at most one light-type keyword set, whatever the previous light was. A
    // type not handled below ends with none.
    ClearLightKeywords(keywords);
    switch (light.type)
    {
    case kLightSpot:
        keywords.Set(kLightKeywordSpot);
        break;
    case kLightDirectional:
        keywords.Set(light.hasCookie ? kLightKeywordDirectionalCookie : kLightKeywordDirectional);
        break;
    case kLightPoint:
        keywords.Set(light.hasCookie ? kLightKeywordPointCookie : kLightKeywordPoint);
        break;
    default:
        break;
    }
}

// Builds the world-to-light matrix that matches the light's texture lookup. The products apply
// worldToLight first and the scaling afterwards. When the result is false, out has not been
// written and must not be used.
bool ComputeLightMatrix(const SharedLightData& light, Matrix4x4f& out)
{
    Matrix4x4f scale;
    switch (light.type)
    {
    case kLightPoint:
    {
        // Light-space positions are divided by the range, so a point at the range's edge lands at
        // distance 1. A range of 0 collapses everything to the origin rather than dividing by
        // zero.
        const float inverse = light.range > 0.0f ? 1.0f / light.range : 0.0f;
        scale.MakeScale(Vector3f(inverse, inverse, inverse));
        MatrixProduct4x4(scale, light.worldToLight, out);
        return true;
    }
    case kLightDirectional:
    {
        if (!light.hasCookie)
            return false;
        const float inverse = light.cookieSize > 0.0f ? 1.0f / light.cookieSize : 0.0f;
        Matrix4x4f translate;
        // Centres the cookie on the light. With a cookieSize of 10, light-space x from -5 to 5 is
        // scaled to -0.5 to 0.5 and then moved to 0 to 1. The translation must follow the scaling,
        // or the half would be scaled too. Depth is flattened to 0.
        translate.MakeTranslation(Vector3f(0.5f, 0.5f, 0.0f));
        scale.MakeScale(Vector3f(inverse, inverse, 0.0f));
        Matrix4x4f both;
        MatrixProduct4x4(translate, scale, both);
        MatrixProduct4x4(both, light.worldToLight, out);
        return true;
    }
    case kLightSpot:
    {
        const float range = light.GetEffectiveRange();
        const float inverse = range > 0.0f ? 1.0f / range : 0.0f;
        scale.MakeScale(Vector3f(inverse, inverse, inverse));
        Matrix4x4f projection;
        projection.MakeIdentity();
        // Makes w proportional to depth, so dividing by w projects the cookie along the cone. With
        // spotCotangent 1, a scaled point at x = 0.25 and z = 0.25 gets w = 0.5 and projects to x
        // = 0.5. Zeroing the last element removes the constant 1 that the identity put into w.
        projection.Get(3, 2) = 2.0f / light.spotCotangent;
        projection.Get(3, 3) = 0.0f;
        Matrix4x4f both;
        MatrixProduct4x4(projection, scale, both);
        MatrixProduct4x4(both, light.worldToLight, out);
        return true;
    }
    default:
        return false;
    }
}

void SetMainLightConstants(const SharedLightData& light, const LightTextureInfo& cookie, int32_t defaultSpotTexture,
                           int32_t attenuationTexture, float intensityMultiplier, DynamicPropertySheet& sheet,
                           KeywordBitSet& keywords)
{
    float position[4];
    if (light.type == kLightDirectional)
    {
        // For a directional light the vector points back towards the light, and w = 0 marks it as
        // a direction. Other types pass their position with w = 1.
        const Vector3f forward = light.GetForward();
        position[0] = -forward.x;
        position[1] = -forward.y;
        position[2] = -forward.z;
        position[3] = 0.0f;
    }
    else
    {
        const Vector3f p = light.GetPosition();
        position[0] = p.x;
        position[1] = p.y;
        position[2] = p.z;
        position[3] = 1.0f;
    }
    sheet.SetBuiltinVector(Names().lightPos, position);
    Matrix4x4f matrix;
    // When no matrix is needed, the constant keeps its previous value.
    if (ComputeLightMatrix(light, matrix))
        sheet.SetBuiltinMatrix(Names().worldToLight, matrix);
    SetLightKeywords(light, keywords);
    SetLightTexture(light, cookie, defaultSpotTexture, attenuationTexture, intensityMultiplier, sheet);
}

void SetForwardBaseLights(const ObjectLightList& list, int32_t defaultSpotTexture, int32_t attenuationTexture,
                          DynamicPropertySheet& sheet, KeywordBitSet& keywords)
{
    // The list holds the pixel lights first and the vertex lights after them, hence the pixelCount
    // offset below. Vertex lights beyond the fourth are not written here.
    const int32_t n = std::min(list.vertexCount, 4);
    float posX[4] = {0, 0, 0, 0};
    float posY[4] = {0, 0, 0, 0};
    float posZ[4] = {0, 0, 0, 0};
    // Unused slots keep factor 1 and a black colour, so they add no light.
    float atten[4] = {1, 1, 1, 1};
    float colors[4][4] = {};
    for (int32_t i = 0; i < n; ++i)
    {
        const size_t slot = static_cast<size_t>(list.pixelCount + i);
        const CameraLight& light = *list.lights[slot];
        const SharedLightData& data = *light.data;
        const Vector3f position = data.GetPosition();
        const float range = data.GetEffectiveRange();
        posX[i] = position.x;
        posY[i] = position.y;
        posZ[i] = position.z;
        // The same falloff factor as in LightAttenuation4, prepared for multiplying by squared
        // distance: a range of 10 gives 0.25.
        atten[i] = range > 0.0f ? 25.0f / (range * range) : 0.0f;
        float w = 1.0f;
        // The first vertex light takes the complement of the pixel fade: a pixelFade of 0.25 gives
        // it weight 0.75. The last one is weighted by vertexFade. If a single light is both first
        // and last, the pixel fade takes precedence and vertexFade is not applied.
        if (i == 0 && list.pixelFade != 1.0f)
            w = 1.0f - list.pixelFade;
        else if (i == n - 1)
            w = list.vertexFade;
        // The occlusion array may be shorter than the light list; a missing entry counts as
        // unoccluded.
        const float o = slot < list.occlusion.size() ? list.occlusion[slot] : 1.0f;
        for (int c = 0; c < 4; ++c)
            colors[i][c] = data.gpuData.color[c] * w * o;
    }
    if (n > 0)
    {
        sheet.SetBuiltinVector(Names().posX, posX);
        sheet.SetBuiltinVector(Names().posY, posY);
        sheet.SetBuiltinVector(Names().posZ, posZ);
        sheet.SetBuiltinVector(Names().atten4, atten);
        // Writes all four colours even for fewer lights, so that black replaces what an earlier
        // object left in the sheet.
        for (int i = 0; i < 4; ++i)
            sheet.SetBuiltinVector(Names().colors[i], colors[i]);
        keywords.Set(kLightKeywordVertexLights);
    }
    else
    {
        keywords.Reset(kLightKeywordVertexLights);
    }
    if (list.mainLight != nullptr)
    {
        // The main light is always directional.
        const CameraLight& main = *list.mainLight;
        // The main light's occlusion goes in as the intensity multiplier and so scales its colour.
        SetMainLightConstants(*main.data, main.cookieInfo, defaultSpotTexture, attenuationTexture, list.mainOcclusion,
                              sheet, keywords);
    }
    else
    {
        // Clears only the position and colour; the light-type keywords and the light texture stay
        // as they were.
        const float zero[4] = {0, 0, 0, 0};
        sheet.SetBuiltinVector(Names().lightPos, zero);
        sheet.SetBuiltinVector(Names().lightColor, zero);
    }
}

// Copies the vertex lights into plain records, with intensity and occlusion already multiplied
// into the colour. Alpha is fixed at 1 and not scaled.
void SetVertexLitLights(const ObjectLightList& list, const Matrix4x4f& worldToView, DynamicPropertySheet& sheet,
                        KeywordBitSet& keywords)
{
    const int32_t count = std::min(list.vertexCount, 8);
    VertexLitLightRecord records[8];
    for (int32_t i = 0; i < count; ++i)
    {
        const size_t slot = static_cast<size_t>(list.pixelCount + i);
        const CameraLight& light = *list.lights[slot];
        const GpuLightData& gpu = light.data->gpuData;
        const float o = slot < list.occlusion.size() ? list.occlusion[slot] : 1.0f;
        const float k = light.intensityMultiplier * o;
        VertexLitLightRecord& record = records[i];
        std::copy(gpu.position, gpu.position + 4, record.position);
        std::copy(gpu.spotDirection, gpu.spotDirection + 3, record.spotDirection);
        record.color[0] = gpu.color[0] * k;
        record.color[1] = gpu.color[1] * k;
        record.color[2] = gpu.color[2] * k;
        record.color[3] = 1.0f;
        record.range = gpu.range;
        record.spotAngle = gpu.spotAngle;
    }
    SetVertexLitLightConstants(count, records, worldToView, sheet, keywords);
}

void SetVertexLitLightConstants(int32_t count, const VertexLitLightRecord* records, const Matrix4x4f& worldToView,
                                DynamicPropertySheet& sheet, KeywordBitSet& keywords)
{
    // Keeps the loops within the eight property slots for any count; records must still hold at
    // least the clamped number of entries.
    count = std::clamp(count, 0, 8);
    bool anySpot = false;
    bool anyPoint = false;
    for (int32_t i = 0; i < count; ++i)
    {
        const VertexLitLightRecord& record = records[i];
        sheet.SetBuiltinVector(Names().colors[i], record.color);
        const float range = record.range;
        const float inverseRange = range > 0.0f ? 25.0f / (range * range) : 0.0f;
        // A w of exactly 0 marks a directional light. Its xyz is a direction, so it is rotated
        // into view space without translation and negated to point towards the light.
        if (record.position[3] == 0.0f)
        {
            const Vector3f d =
                worldToView.MultiplyVector3(Vector3f(record.position[0], record.position[1], record.position[2]));
            const float position[4] = {-d.x, -d.y, -d.z, 0.0f};
            sheet.SetBuiltinVector(Names().positions[i], position);
        }
        else
        {
            const Vector3f p =
                worldToView.MultiplyPoint3(Vector3f(record.position[0], record.position[1], record.position[2]));
            const float position[4] = {p.x, p.y, p.z, 1.0f};
            sheet.SetBuiltinVector(Names().positions[i], position);
            anyPoint = true;
        }
        // A positive spot angle is what marks a spot light in these records; it is in degrees.
        if (record.spotAngle > 0.0f)
        {
            const Vector3f s = worldToView.MultiplyVector3(
                Vector3f(record.spotDirection[0], record.spotDirection[1], record.spotDirection[2]));
            const float direction[4] = {-s.x, -s.y, -s.z, 0.0f};
            sheet.SetBuiltinVector(Names().spotDirections[i], direction);
            const float a = record.spotAngle * 3.14159265f / 180.0f;
            const float c2 = std::cos(a / 2.0f);
            const float c4 = std::cos(a / 4.0f);
            // Stores the cutoff cosine and the factor that maps cosines from the cutoff to a
            // quarter of the angle onto 0 to 1. For 60 degrees, c2 is about 0.866 and c4 about
            // 0.966, so the factor is about 10. For very small angles both cosines can round to
            // the same value, and 1 avoids dividing by zero.
            const float attenuation[4] = {c2, c4 != c2 ? 1.0f / (c4 - c2) : 1.0f, inverseRange, range * range};
            sheet.SetBuiltinVector(Names().attens[i], attenuation);
            anySpot = true;
        }
        else
        {
            const float direction[4] = {0, 0, 1, 0};
            sheet.SetBuiltinVector(Names().spotDirections[i], direction);
            // No cosine is below -1, so this cutoff excludes no direction.
            const float attenuation[4] = {-1.0f, 1.0f, inverseRange, range * range};
            sheet.SetBuiltinVector(Names().attens[i], attenuation);
        }
    }
    // Unused slots are made black so that lights from an earlier call do not linger. Their spot
    // directions and attenuation can stay, as they have no colour to act on.
    for (int32_t i = count; i < 8; ++i)
    {
        const float zero[4] = {0, 0, 0, 0};
        const float position[4] = {0, 0, 1, 0};
        sheet.SetBuiltinVector(Names().colors[i], zero);
        sheet.SetBuiltinVector(Names().positions[i], position);
    }
    const float params[4] = {static_cast<float>(count), 0.0f, 1.0f, 0.0f};
    sheet.SetBuiltinVector(Names().vertexParams, params);
    ClearLightKeywords(keywords);
    // One keyword covers the whole set, and spot takes precedence. Spot lights also count as
    // points above, so the order of these tests matters. Directional lights alone leave all
    // light-type keywords cleared.
    if (anySpot)
        keywords.Set(kLightKeywordSpot);
    else if (anyPoint)
        keywords.Set(kLightKeywordPoint);
}

// Each rectangle holds x, y, width and height as fractions of the viewport, one per eye. Any eye
// value other than 1 selects the first.
GfxRect LightScissorRect(const float rects[2][4], int32_t eye, const Rectf& viewport, uint32_t flags)
{
    const float* r = rects[eye == 1 ? 1 : 0];
    float x0 = r[0] * viewport.width;
    float y0 = r[1] * viewport.height;
    float x1 = x0 + r[2] * viewport.width;
    float y1 = y0 + r[3] * viewport.height;
    if ((flags & kLightScissorNoViewportOrigin) == 0)
    {
        x0 += viewport.x;
        x1 += viewport.x;
        y0 += viewport.y;
        y1 += viewport.y;
    }
    // Widened outwards so that no lit pixel at the edge is cut; an empty or
    // inverted rectangle stays empty.
    GfxRect rect;
    rect.x = static_cast<int32_t>(std::floor(x0));
    rect.y = static_cast<int32_t>(std::floor(y0));
    // Measured from the floored edge: with x0 = 10.5 and x1 = 30.5, x is 10 and the width is 31 -
    // 10 = 21, which covers both partly touched pixels.
    rect.width = std::max(0, static_cast<int32_t>(std::ceil(x1)) - rect.x);
    rect.height = std::max(0, static_cast<int32_t>(std::ceil(y1)) - rect.y);
    // Needed because of the outward rounding: a zero-width rectangle at 10.5 would otherwise
    // become one pixel wide.
    if (r[2] <= 0.0f || r[3] <= 0.0f)
        rect.width = rect.height = 0;
    return rect;
}

void SetLightScissor(const float rects[2][4], int32_t eye, const Rectf& viewport, uint32_t flags, GfxDevice& device)
{
    // Scissoring is enabled even when the rectangle is empty.
    ApplyScissor(true, LightScissorRect(rects, eye, viewport, flags), device);
}

void ApplyScissor(bool enable, const GfxRect& rect, GfxDevice& device)
{
    if (enable)
        device.SetScissorRect(rect);
    else
        device.DisableScissor();
}
