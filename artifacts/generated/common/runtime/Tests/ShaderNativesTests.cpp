// Shader and material natives through declarations of the script side's
// shape, on hand-built shaders.
#include "Runtime/Mono/ScriptWrapper.h"
#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Runtime/graphics/Texture2D.h"
#include "Runtime/math/Color.h"
#include "Runtime/math/Vector2.h"
#include "Runtime/math/Vector4.h"
#include "Runtime/shaders/Material.h"
#include "Runtime/shaders/Tests/ShaderFixtures.h"
#include "Scripts/VeltoEngine/Material.h"
#include "artifacts/generated/common/runtime/Tests/IcallTestSupport.h"

namespace
{
// Names the engine classes that the tests work with: Texture2D stands in for a texture value, and
// ScriptMapper is what finds a shader by its name.
const TestClassRegistration s_ShaderNativesClasses(
    []
    {
        Texture::RegisterClass();
        Texture2D::RegisterClass();
        Shader::RegisterClass();
        Material::RegisterClass();
        ScriptMapper::RegisterClass();
    });

using ShaderNativesSelf = VeltoEngine::Material*;
using ShaderNativesShader = VeltoEngine::Shader*;
using ShaderNativesTexture = VeltoEngine::Texture*;

// The string is the full signature by which the native is looked up, and the template argument
// repeats it in C++ types. The compiler cannot compare the two, so a change to one has to be made
// in the other by hand.
InternalCall<ShaderNativesShader(System::String*)> s_ShaderFind("VeltoEngine.Shader::Find(System.String)");
// Script booleans cross as int32_t, which is why the tests compare with 1 and 0.
InternalCall<int32_t(ShaderNativesShader)> s_ShaderIsSupported("VeltoEngine.Shader::get_isSupported()");
InternalCall<int32_t(System::String*)> s_PropertyToID("VeltoEngine.Shader::PropertyToID(System.String)");
// An instance native takes the wrapper as an extra first argument that its signature string does
// not list.
InternalCall<ShaderNativesShader(ShaderNativesSelf)> s_GetShader("VeltoEngine.Material::get_shader()");
InternalCall<void(ShaderNativesSelf, ShaderNativesShader)>
    s_SetShader("VeltoEngine.Material::set_shader(VeltoEngine.Shader)");
InternalCall<void(ShaderNativesSelf, int32_t, int32_t)>
    s_SetInt("VeltoEngine.Material::SetIntImpl(System.Int32,System.Int32)");
// In the INTERNAL_CALL form the material is listed in the signature, and structs such as the
// colour cross by pointer.
InternalCall<void(ShaderNativesSelf, int32_t, ColorRGBAf*)> s_SetColor(
    "VeltoEngine.Material::INTERNAL_CALL_SetColorImpl(VeltoEngine.Material,System.Int32,VeltoEngine.Color&)");
// The result is written through the pointer, so the caller has to provide the storage.
InternalCall<void(ShaderNativesSelf, int32_t, ColorRGBAf*)> s_GetColor(
    "VeltoEngine.Material::INTERNAL_CALL_GetColorImpl(VeltoEngine.Material,System.Int32,VeltoEngine.Color&)");
InternalCall<void(ShaderNativesSelf, int32_t, ShaderNativesTexture)>
    s_SetTexture("VeltoEngine.Material::SetTextureImpl(System.Int32,VeltoEngine.Texture)");
InternalCall<ShaderNativesTexture(ShaderNativesSelf, int32_t)>
    s_GetTexture("VeltoEngine.Material::GetTextureImpl(System.Int32)");
// One vector carries both pairs: x and y are the scale, z and w the offset.
InternalCall<void(ShaderNativesSelf, int32_t, Vector4f*)> s_GetScaleOffset(
    "VeltoEngine.Material::INTERNAL_CALL_GetTextureScaleAndOffsetImpl(VeltoEngine.Material,System.Int32,"
    "VeltoEngine.Vector4&)");
InternalCall<void(ShaderNativesSelf, int32_t, Vector2f*)> s_SetOffset(
    "VeltoEngine.Material::INTERNAL_CALL_SetTextureOffsetImpl(VeltoEngine.Material,System.Int32,VeltoEngine.Vector2&)");
InternalCall<void(ShaderNativesSelf, int32_t, Vector2f*)> s_SetScale(
    "VeltoEngine.Material::INTERNAL_CALL_SetTextureScaleImpl(VeltoEngine.Material,System.Int32,VeltoEngine.Vector2&)");
InternalCall<int32_t(ShaderNativesSelf, int32_t)> s_HasProperty("VeltoEngine.Material::HasProperty(System.Int32)");
// Takes a wrapper that is not bound yet and binds the new material to it, so the result is read
// from the wrapper and not from a return value.
InternalCall<void(ShaderNativesSelf, ShaderNativesShader)>
    s_CreateWithShader("VeltoEngine.Material::Internal_CreateWithShader(VeltoEngine.Material,VeltoEngine.Shader)");
InternalCall<void(ShaderNativesSelf, ShaderNativesSelf)> s_CreateWithMaterial(
    "VeltoEngine.Material::Internal_CreateWithMaterial(VeltoEngine.Material,VeltoEngine.Material)");
InternalCall<void(ShaderNativesSelf, System::String*)>
    s_EnableKeyword("VeltoEngine.Material::EnableKeyword(System.String)");

class ShaderNativesTest : public RuntimeShaderTest
{
protected:
    void SetUp() override
    {
        // The script world has to stand before the base fixture and the tests make engine objects.
        EnsureIcallWorld();
        RuntimeShaderTest::SetUp();
    }
    void TearDown() override
    {
        // Materials before the shaders they reference.
        for (auto it = m_Made.rbegin(); it != m_Made.rend(); ++it)
            DestroyObject(*it);
        // Also done before the base's teardown, so no built-in material is still remembered when
        // the shaders go.
        Material::ForgetBuiltinMaterials();
        RuntimeShaderTest::TearDown();
    }

    // "Tinted": a colour and a texture property.
    Shader* TintedShader()
    {
        SerializedShader form = Form("Tinted", {MakeSubShader({MakePass("")})});
        SerializedProperty color;
        color.m_Name = "_Color";
        color.m_Type = kSerializedPropertyColor;
        // The default is opaque white, (1, 1, 1, 1); the tests set other colours so that a stored
        // value can be told from the default.
        color.m_DefValue[0] = color.m_DefValue[1] = color.m_DefValue[2] = color.m_DefValue[3] = 1.0f;
        form.m_PropInfo.m_Props.push_back(color);
        SerializedProperty mainTex;
        mainTex.m_Name = "_MainTex";
        mainTex.m_Type = kSerializedPropertyTexture;
        mainTex.m_DefTexture.m_TexDim = 2;
        form.m_PropInfo.m_Props.push_back(mainTex);
        Shader* shader = NewShader(form);
        // Finding by name goes through the mapper: "Tinted" is found because it is added here,
        // while "Missing" yields null.
        Mapper()->AddShader(shader, "Tinted");
        return shader;
    }
    template <typename T>
    static Ref<T> Wrap(Object* object)
    {
        // The cast is unchecked, so T has to be the script class that belongs to the engine
        // object.
        return Ref<T>(static_cast<T*>(ScriptWrapperOf(object)));
    }
    // A wrapper not bound yet, as a constructor hands it to the natives.
    static Ref<VeltoEngine::Material> UnboundMaterial() { return New<VeltoEngine::Material>(); }
    // A material made the way script code makes one.
    Ref<VeltoEngine::Material> NewScriptMaterial(Shader* shader)
    {
        Ref<VeltoEngine::Material> wrapper = UnboundMaterial();
        // Runs the same two steps as a script constructor: an empty wrapper first, then the native
        // that binds a material to it.
        s_CreateWithShader(wrapper.Get(), Wrap<VeltoEngine::Shader>(shader).Get());
        // Kept for TearDown only when a material was really made. Nothing is asserted here, so a
        // caller that needs the binding checks it.
        if (Object* material = NativeObjectOrNull(wrapper.Get()))
            m_Made.push_back(material);
        return wrapper;
    }
    static Material& MaterialOf(const Ref<VeltoEngine::Material>& wrapper)
    {
        // Dereferences without a check; the wrapper has to be bound to a live material.
        return *static_cast<Material*>(NativeObjectOrNull(wrapper.Get()));
    }
    // Goes through the native under test, so the tests use the same IDs that scripts would get.
    static int32_t ID(const char* name) { return s_PropertyToID(System::String::New(name)); }

    // Destroyed from back to front. Materials are appended, and an object that they refer to has
    // to be inserted at the front so that it outlives them.
    std::vector<Object*> m_Made;
};

TEST_F(ShaderNativesTest, PropertyIDsAreStableAndNullNamesNone)
{
    EXPECT_EQ(s_PropertyToID(nullptr), -1);
    const int32_t first = ID("_TintAmount");
    // A real name gets an ID of 0 or more, which keeps it apart from the -1 for null.
    EXPECT_GE(first, 0);
    EXPECT_EQ(ID("_TintAmount"), first);
    // Script IDs are the engine's own name indices, so one made here can be handed to engine code
    // unchanged.
    EXPECT_EQ(first, FastPropertyName("_TintAmount").index);
    EXPECT_NE(ID("_OtherAmount"), first);
}

TEST_F(ShaderNativesTest, ShadersAreFoundByNameAndMaterialsMadeFromThem)
{
    Shader* shader = TintedShader();
    Ref<VeltoEngine::Shader> found = Ref<VeltoEngine::Shader>(s_ShaderFind(System::String::New("Tinted")));
    ASSERT_NE(found.Get(), nullptr);
    EXPECT_EQ(NativeObjectOrNull(found.Get()), shader);
    EXPECT_EQ(s_ShaderIsSupported(found.Get()), 1);
    EXPECT_EQ(s_ShaderFind(System::String::New("Missing")), nullptr);

    Ref<VeltoEngine::Material> material = NewScriptMaterial(shader);
    ASSERT_NE(NativeObjectOrNull(material.Get()), nullptr);
    // A new material takes its name from the shader.
    EXPECT_STREQ(MaterialOf(material).GetName(), "Tinted");
    EXPECT_EQ(NativeObjectOrNull(s_GetShader(material.Get())), shader);

    // A copy keeps the source's name, shader and values.
    ColorRGBAf red(1, 0, 0, 1);
    // Red differs from the shader's white default, so red in the copy below proves that the value
    // was copied.
    s_SetColor(material.Get(), ID("_Color"), &red);
    Ref<VeltoEngine::Material> copy = UnboundMaterial();
    s_CreateWithMaterial(copy.Get(), material.Get());
    ASSERT_NE(NativeObjectOrNull(copy.Get()), nullptr);
    // This copy did not come from NewScriptMaterial, so it has to be entered for destruction by
    // hand.
    m_Made.push_back(NativeObjectOrNull(copy.Get()));
    EXPECT_STREQ(MaterialOf(copy).GetName(), "Tinted");
    ColorRGBAf read;
    s_GetColor(copy.Get(), ID("_Color"), &read);
    EXPECT_EQ(read, red);

    // Without a shader: nothing is made and the call raises.
    Ref<VeltoEngine::Material> orphan = UnboundMaterial();
    EXPECT_EQ(RaisedMessage<System::NullReferenceException>([&] { s_CreateWithShader(orphan.Get(), nullptr); }), "");
    // The wrapper stays unbound after the exception, so there is nothing to enter in m_Made.
    EXPECT_EQ(NativeObjectOrNull(orphan.Get()), nullptr);
}

TEST_F(ShaderNativesTest, ValuesCrossByPropertyID)
{
    Ref<VeltoEngine::Material> material = NewScriptMaterial(TintedShader());
    // Materials have no integer properties: the value is kept as a float.
    s_SetInt(material.Get(), ID("_Glow"), 3);
    // The shader declares no "_Glow", yet the value is kept: the integer 3 reads back as 3.0f.
    EXPECT_EQ(MaterialOf(material).GetFloat(FastPropertyName("_Glow")), 3.0f);

    // These fractions are exact in binary, so the colour can be compared for equality after the
    // round trip.
    ColorRGBAf color(0.25f, 0.5f, 0.75f, 1.0f);
    s_SetColor(material.Get(), ID("_Color"), &color);
    ColorRGBAf read;
    s_GetColor(material.Get(), ID("_Color"), &read);
    EXPECT_EQ(read, color);
    // Filled with nines first, so the zeros expected below must have been written by the native
    // for the unknown name.
    ColorRGBAf absent(9, 9, 9, 9);
    s_GetColor(material.Get(), ID("_NoSuchColor"), &absent);
    EXPECT_EQ(absent, ColorRGBAf(0, 0, 0, 0));
    EXPECT_EQ(s_HasProperty(material.Get(), ID("_Color")), 1);
    EXPECT_EQ(s_HasProperty(material.Get(), ID("_NoSuchColor")), 0);

    auto* texture = static_cast<Texture2D*>(
        Object::Produce(Texture2D::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    // Inserted at the front: the teardown runs backwards, so the material that refers to the
    // texture is destroyed before it.
    m_Made.insert(m_Made.begin(), texture);
    texture->Reset();
    s_SetTexture(material.Get(), ID("_MainTex"), Wrap<VeltoEngine::Texture>(texture).Get());
    EXPECT_EQ(NativeObjectOrNull(s_GetTexture(material.Get(), ID("_MainTex"))), texture);
    // Null is a valid value that clears the property, and reading it back gives null instead of
    // raising.
    s_SetTexture(material.Get(), ID("_MainTex"), nullptr);
    EXPECT_EQ(s_GetTexture(material.Get(), ID("_MainTex")), nullptr);

    s_EnableKeyword(material.Get(), System::String::New("GLOW_ON"));
    EXPECT_EQ(std::string(MaterialOf(material).m_ShaderKeywords.c_str()), "GLOW_ON");
}

TEST_F(ShaderNativesTest, ScaleAndOffsetSettersKeepTheOtherHalf)
{
    Ref<VeltoEngine::Material> material = NewScriptMaterial(TintedShader());
    const int32_t mainTex = ID("_MainTex");
    Vector4f values;
    // A name without a texture property answers the neutral pair, scale (1, 1) and offset (0, 0).
    s_GetScaleOffset(material.Get(), ID("_NoSuchTex"), &values);
    EXPECT_EQ(values, Vector4f(1, 1, 0, 0));

    Vector2f scale(2, 3);
    s_SetScale(material.Get(), mainTex, &scale);
    Vector2f offset(0.5f, 0.25f);
    // Sets only z and w: after the scale (2, 3), the offset makes the vector (2, 3, 0.5, 0.25).
    s_SetOffset(material.Get(), mainTex, &offset);
    s_GetScaleOffset(material.Get(), mainTex, &values);
    EXPECT_EQ(values, Vector4f(2, 3, 0.5f, 0.25f));
    Vector2f newScale(4, 5);
    // The other direction: x and y become (4, 5) while the offset (0.5, 0.25) stays.
    s_SetScale(material.Get(), mainTex, &newScale);
    s_GetScaleOffset(material.Get(), mainTex, &values);
    EXPECT_EQ(values, Vector4f(4, 5, 0.5f, 0.25f));

    // A dead material raises before anything is read.
    EXPECT_EQ(RaisedMessage<System::NullReferenceException>([&] { s_SetScale(nullptr, mainTex, &scale); }), "");
}

TEST_F(ShaderNativesTest, SettingTheShaderDropsTheQueueAndNullKeepsDrawingWithTheErrorShader)
{
    Ref<VeltoEngine::Material> material = NewScriptMaterial(TintedShader());
    // Written straight into the engine material, so that there is a custom queue to lose.
    MaterialOf(material).m_CustomRenderQueue = 3000;
    s_SetShader(material.Get(), nullptr);
    // 3000 falls back to -1, the value for no custom queue, although the new shader is null.
    EXPECT_EQ(MaterialOf(material).m_CustomRenderQueue, -1);
    // The null shader is stored as instance ID 0; the material itself stays alive and bound.
    EXPECT_EQ(MaterialOf(material).m_Shader.GetInstanceID(), 0);
    // No error shader in this world: the material reports none.
    EXPECT_EQ(s_GetShader(material.Get()), nullptr);
}

// The script classes as game code uses them: a material made from a shader
// found by name, tinted and scrolled.
TEST_F(ShaderNativesTest, ScriptMaterialsTintAndScrollByName)
{
    Shader* shader = TintedShader();
    Ref<VeltoEngine::Shader> found = VeltoEngine::Shader::Find(System::String::New("Tinted"));
    ASSERT_TRUE(found);
    EXPECT_TRUE(found->get_isSupported());
    // Here the script constructor does what NewScriptMaterial does by hand, but the engine
    // material still has to be entered for TearDown.
    Ref<VeltoEngine::Material> material = New<VeltoEngine::Material>(found);
    m_Made.push_back(NativeObjectOrNull(material.Get()));
    EXPECT_EQ(NativeObjectOrNull(material->get_shader().Get()), shader);

    material->set_color(VeltoEngine::Color{0.5f, 0.25f, 1.0f, 1.0f});
    // Read from the engine material, which shows that the colour accessor writes the property
    // named "_Color".
    EXPECT_EQ(MaterialOf(material).GetColor(FastPropertyName("_Color")), ColorRGBAf(0.5f, 0.25f, 1.0f, 1.0f));
    material->set_mainTextureScale(VeltoEngine::Vector2{2.0f, 2.0f});
    material->set_mainTextureOffset(VeltoEngine::Vector2{0.5f, 0.0f});
    // Checked after the offset was set as well, so it also shows that the second setter left the
    // scale alone.
    EXPECT_EQ(material->get_mainTextureScale().x, 2.0f);
    EXPECT_EQ(material->get_mainTextureOffset().x, 0.5f);
    EXPECT_TRUE(material->HasProperty(System::String::New("_MainTex")));
    // A scale set by name leaves the offset; the ID forms read the same pair.
    material->SetTextureScale(System::String::New("_MainTex"), VeltoEngine::Vector2{3.0f, 4.0f});
    // Still the offset from set_mainTextureOffset, so the main-texture accessors and the name
    // "_MainTex" reach the same pair.
    const VeltoEngine::Vector2 offset = material->GetTextureOffset(System::String::New("_MainTex"));
    EXPECT_EQ(offset.x, 0.5f);
    EXPECT_EQ(offset.y, 0.0f);
    const int32_t mainTex = ID("_MainTex");
    EXPECT_EQ(material->GetTextureScale(mainTex).y, 4.0f);
    material->SetTextureOffset(mainTex, VeltoEngine::Vector2{0.25f, 0.75f});
    // The scale was set by name and the offset by ID since; x is still 3, so both forms preserve
    // the other half.
    EXPECT_EQ(material->GetTextureScale(System::String::New("_MainTex")).x, 3.0f);
    EXPECT_EQ(material->GetTextureOffset(mainTex).y, 0.75f);
    EXPECT_TRUE(material->HasProperty(mainTex));
    EXPECT_FALSE(material->HasProperty(ID("_NoSuchProperty")));

    // Built from a material instead of a shader; the green of 0.25 below can only come from the
    // source, as the shader's default is 1.
    Ref<VeltoEngine::Material> copy = New<VeltoEngine::Material>(material);
    m_Made.push_back(NativeObjectOrNull(copy.Get()));
    EXPECT_EQ(copy->get_color().g, 0.25f);
}
} // namespace
