/*
 * Turns a component's text and font settings into a mesh of its own and hands that mesh to the
 * mesh renderer on the same game object. Setters store a changed value and call ApplyToMesh, which
 * gets a laid-out mesh from TextMeshGenerator and copies it, scaled and flipped, into m_Mesh.
 * SetupRenderer connects mesh and font material when the component is added or loaded. When a font
 * is rebuilt, NotifyTextMeshesOfFontRebuild drops the generators and runs ApplyToMesh on the text
 * meshes it finds.
 */
#include "Runtime/textrendering/TextMesh.h"

#include <vector>

#include "Runtime/core/Strings/UnicodeConversion.h"
#include "Runtime/graphics/mesh/Mesh.h"
#include "Runtime/math/AABB.h"
#include "Runtime/math/Matrix4x4.h"
#include "Runtime/objects/GameObject.h"
#include "Runtime/objects/MessageRegistry.h"
#include "Runtime/objects/serialize/ObjectTransfer.h"
#include "Runtime/renderers/MeshRenderer.h"
#include "Runtime/textrendering/Font.h"
#include "Runtime/textrendering/TextMeshGenerator.h"

namespace TextRenderingPrivate
{
namespace
{
constexpr uint32_t kTextMeshOwnMeshHideFlags = 61;

// Adding the component only connects the renderer; the geometry comes with the first setter that
// changes a value, or with loading.
void TextMeshOnDidAddComponent(Object* receiver, int32_t, MessageData&)
{
    static_cast<TextMesh*>(receiver)->SetupRenderer();
}
} // namespace

VELTO_IMPLEMENT_OBJECT_CLASS_WITH_CALLBACKS(TextMesh, "TextMesh", "TextRenderingPrivate", TextMesh::kClassID,
                                            kClassFlagsNone, &TextMesh::InitializeClass, nullptr, nullptr)

TextMesh::TextMesh(MemoryLabel label, ObjectCreationMode mode)
    : Component(label, mode)
    , m_Text(kMemString)
{
}

TextMesh::~TextMesh() = default;

void TextMesh::InitializeClass()
{
    GetMessageRegistry().RegisterHandler(GetClassInfoStatic(), kOnDidAddComponent, &TextMeshOnDidAddComponent, nullptr);
}

void TextMesh::Reset()
{
    Super::Reset();
    m_OffsetZ = 0.0f;
    m_Alignment = 0;
    m_Anchor = 0;
    // ApplyToMesh multiplies by this size, so 0 would collapse the text to a point.
    m_CharacterSize = 1.0f;
    m_LineSpacing = 1.0f;
    m_TabSize = 4.0f;
}

// The component owns m_Mesh, so it goes with it. The pointer is cleared because GetMesh takes a
// non-null one as usable.
void TextMesh::CleanupBeforeDestroy()
{
    if (m_Mesh != nullptr)
    {
        DestroyObject(m_Mesh);
        m_Mesh = nullptr;
    }
    Super::CleanupBeforeDestroy();
}

TextRendering::Font* TextMesh::GetFont() const
{
    // The stored reference may name an object of another class: the
    // default font then, as for none.
    if (auto* font = ObjectCast<TextRendering::Font>(ResolveInstanceID(m_Font.GetInstanceID())))
        return font;
    static TextRendering::Font* s_TextMeshDefaultFont = nullptr;
    if (s_TextMeshDefaultFont == nullptr || ResolveInstanceID(s_TextMeshDefaultFont->GetInstanceID()) == nullptr)
        s_TextMeshDefaultFont = TextRendering::GetBuiltinFont();
    return s_TextMeshDefaultFont;
}

// Created on first use and then kept, so the renderer's mesh ID stays the same over rebuilds. The
// result is null if the object can't be produced.
Mesh* TextMesh::GetMesh()
{
    if (m_Mesh == nullptr)
    {
        m_Mesh =
            static_cast<Mesh*>(Object::Produce(Mesh::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
        if (m_Mesh != nullptr)
        {
            m_Mesh->Reset();
            m_Mesh->OnLoaded(4);
            m_Mesh->SetHideFlags(kTextMeshOwnMeshHideFlags);
        }
    }
    return m_Mesh;
}

// An equal text returns early, which spares the rebuild.
void TextMesh::SetText(const core::string& text)
{
    if (text == m_Text)
        return;
    m_Text = text;
    ApplyToMesh();
}

void TextMesh::SetFont(TextRendering::Font* font)
{
    // Null is stored as ID 0, for which GetFont gives the default font.
    const InstanceID id = font != nullptr ? font->GetInstanceID() : 0;
    if (id == m_Font.GetInstanceID())
        return;
    m_Font.SetInstanceID(id);
    ApplyToMesh();
}

void TextMesh::SetCharacterSize(float size)
{
    if (size == m_CharacterSize)
        return;
    m_CharacterSize = size;
    ApplyToMesh();
}

void TextMesh::SetColor(ColorRGBA32 colour)
{
    if (colour.r == m_Color.r && colour.g == m_Color.g && colour.b == m_Color.b && colour.a == m_Color.a)
        return;
    m_Color = colour;
    ApplyToMesh();
}

void TextMesh::SetupRenderer()
{
    // The mesh renderer takes the component's mesh and, in an empty first
    // material slot, the font's material. A renderer without slots keeps none:
    // whoever removed them meant it.
    GameObject* gameObject = GetGameObject();
    if (gameObject == nullptr || !gameObject->IsActiveInHierarchy())
        return;
    MeshRenderer* renderer = FindTextMeshRenderer();
    if (renderer == nullptr)
        return;
    Mesh* mesh = GetMesh();
    renderer->SetMeshID(mesh != nullptr ? mesh->GetInstanceID() : 0);
    // A slot counts as empty also when its ID no longer resolves to an object; a material that
    // exists is left alone.
    if (renderer->GetMaterialCount() > 0 && ResolveInstanceID(renderer->GetMaterial(0)) == nullptr)
    {
        if (TextRendering::Font* font = GetFont())
            renderer->SetMaterialAt(font->GetMaterial(), 0);
    }
}

// Null is an ordinary answer, for a component without a game object or an object without a mesh
// renderer, and callers must test for it.
MeshRenderer* TextMesh::FindTextMeshRenderer() const
{
    GameObject* gameObject = GetGameObject();
    if (gameObject == nullptr)
        return nullptr;
    return static_cast<MeshRenderer*>(gameObject->FindComponentOfType(MeshRenderer::GetClassInfoStatic()));
}

// Rebuilds the mesh from the current fields. It does not ask whether the game object is active, so
// setters work on inactive objects too.
void TextMesh::ApplyToMesh()
{
    Mesh* mesh = GetMesh();
    TextRendering::Font* font = GetFont();
    if (mesh == nullptr)
        return;
    ++m_RebuildCount;
    // UTF-16 never needs more units than UTF-8 has bytes (a 4-byte sequence gives 2 units), so
    // this size is enough. Text that fails to convert is laid out as empty.
    std::vector<uint16_t> text(m_Text.size() + 1);
    int32_t units = 0;
    if (!ConvertUTF8ToUTF16(m_Text.c_str(), static_cast<int32_t>(m_Text.size()), text.data(), units))
        units = 0;
    TextRendering::TextMeshGenerator* generator =
        TextRendering::TextMeshGenerator::Get(text.data(), units, font, m_Anchor, m_Alignment, m_RichText, false,
                                              m_Color, m_FontSize, 0.0f, m_TabSize, m_LineSpacing, 1.0f, m_FontStyle);
    // Without a generated mesh the previous geometry stays in place.
    if (generator == nullptr || generator->GetMesh() == nullptr)
        return;
    const float w = generator->GetRect().width;
    const float h = generator->GetRect().height;
    Vector2f offset = generator->GetRawTextOffset(Rectf(0.0f, 0.0f, -w, 2.0f * h));
    // Lines are laid out around x = 0, so the offset must bring their left edge back there: at w =
    // 30, centred lines start at -15 and right-aligned ones at -30.
    if (generator->GetAlignment() == 1)
        offset.x += w / 2.0f;
    else if (generator->GetAlignment() == 2)
        offset.x += w;
    const float pixelScale = font != nullptr ? font->GetCore().m_PixelScale : 1.0f;
    const float s = pixelScale * m_CharacterSize;
    Matrix4x4f matrix;
    for (float& value : matrix.m_Data)
        value = 0.0f;
    matrix.Get(0, 0) = s;
    // Layout y grows downward and the mesh's y upward, hence the minus sign.
    matrix.Get(1, 1) = -s;
    matrix.Get(2, 2) = s;
    matrix.Get(0, 3) = offset.x * s;
    matrix.Get(1, 3) = offset.y * s;
    // The depth offset is in the object's own units and is not scaled with the text.
    matrix.Get(2, 3) = m_OffsetZ;
    matrix.Get(3, 3) = 1.0f;
    const Mesh& source = *generator->GetMesh();
    mesh->CopyTransformed(source, matrix);
    AABB bounds;
    // The box goes through the same matrix as the vertices, or it would stay in layout units and
    // no longer enclose the text.
    TransformAxisAlignedBox(source.GetLocalAABB(), matrix, bounds);
    mesh->SetLocalAABB(bounds);
    // The renderer caches the mesh's data and bounds; handing the mesh over
    // again refreshes both.
    if (MeshRenderer* renderer = FindTextMeshRenderer())
        renderer->SetMeshID(mesh->GetInstanceID());
}

// SetupRenderer comes first so that the renderer has its mesh and material before the text is
// built. On an inactive object neither step runs here.
void TextMesh::OnLoaded(int32_t loadMode)
{
    Super::OnLoaded(loadMode);
    GameObject* gameObject = GetGameObject();
    if (gameObject != nullptr && gameObject->IsActiveInHierarchy())
    {
        SetupRenderer();
        ApplyToMesh();
    }
}

// Names and order make up the stored form of the component. m_Mesh is left out because it is built
// again from these fields.
template <typename TransferFunction>
void TextMesh::TransferFields(TransferFunction& transfer)
{
    Super::TransferFields(transfer);
    TransferField(transfer, "m_Text", m_Text);
    TransferField(transfer, "m_OffsetZ", m_OffsetZ);
    TransferField(transfer, "m_CharacterSize", m_CharacterSize);
    TransferField(transfer, "m_LineSpacing", m_LineSpacing);
    TransferField(transfer, "m_Anchor", m_Anchor);
    TransferField(transfer, "m_Alignment", m_Alignment);
    TransferField(transfer, "m_TabSize", m_TabSize);
    TransferField(transfer, "m_FontSize", m_FontSize);
    TransferField(transfer, "m_FontStyle", m_FontStyle);
    TransferField(transfer, "m_RichText", m_RichText);
    // Follows the single bool so that the font reference starts aligned.
    TransferAlign(transfer);
    TransferField(transfer, "m_Font", m_Font);
    TransferField(transfer, "m_Color", m_Color);
}

VELTO_IMPLEMENT_TRANSFERS(TextMesh)
} // namespace TextRenderingPrivate

namespace TextRendering
{
void NotifyTextMeshesOfFontRebuild()
{
    // Flushed first, or ApplyToMesh could be given a generator that still has the old atlas
    // coordinates.
    TextMeshGenerator::Flush();
    dynamic_array<Object*> meshes(kMemTempAlloc);
    FindObjectsOfType(TextRenderingPrivate::TextMesh::GetClassInfoStatic(), meshes, false);
    // Text meshes are rebuilt whatever font they use, since the function isn't told which one
    // changed.
    for (Object* object : meshes)
        static_cast<TextRenderingPrivate::TextMesh*>(object)->ApplyToMesh();
}
} // namespace TextRendering
