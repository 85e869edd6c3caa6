#pragma once
// The render-loop tests' world: the camera fixture with a device that builds
// the test shaders' programs (every program reads vertex channels 0 and 2),
// shaders of given light-mode passes, materials, and a node queue whose nodes
// log their draws ("name/submesh") instead of drawing.
#include <deque>
#include <string>
#include <vector>

#include "Runtime/camera/RenderLoop.h"
#include "Runtime/camera/RenderNodeQueue.h"
#include "Runtime/camera/Tests/CameraTestSupport.h"
#include "Runtime/shaders/Material.h"
#include "Runtime/shaders/PassApplyContext.h"
#include "Runtime/shaders/Tests/ShaderFixtures.h"

inline std::vector<std::string>& RenderLoopDrawLog()
{
    static std::vector<std::string> s_Log;
    return s_Log;
}

// Node names live in a table the node's custom data points into.
inline void RenderLoopLogDraw(RenderNodeQueue& queue, uint32_t node, uint32_t, uint32_t subMesh)
{
    const auto* name = static_cast<const std::string*>(queue.GetNode(node).customData);
    RenderLoopDrawLog().push_back(*name + "/" + std::to_string(subMesh));
}

inline void RenderLoopLogCallback(RenderNodeQueue& queue, uint32_t node, uint32_t, uint32_t)
{
    const auto* name = static_cast<const std::string*>(queue.GetNode(node).customData);
    RenderLoopDrawLog().push_back("callback " + *name);
}

class RenderLoopFixture : public CameraFixture
{
protected:
    void SetUp() override
    {
        CameraFixture::SetUp();
        ResetShaderRegistriesForTests();
        GraphicsCaps& caps = GetGraphicsCaps();
        caps.gles.programKinds[0] = 4;
        caps.gles.programKindCount = 1;
        caps.maxTextureUnits = 16;
        caps.activeTier = 1;
        SetCurrentGfxDevice(&m_ShaderDevice);
        CreateGlobalPassApplyContext();
        Shader::ClearPendingFixups();
        RenderLoopDrawLog().clear();
    }
    void TearDown() override
    {
        for (uint32_t i = 0; i < m_Queue.GetNodeCount(); ++i)
            ReleaseRenderNode(m_Queue.GetNode(i));
        for (auto it = m_Assets.rbegin(); it != m_Assets.rend(); ++it)
            DestroyObject(*it);
        m_Assets.clear();
        Material::ForgetBuiltinMaterials();
        Shader::ClearPendingFixups();
        DestroyGlobalPassApplyContext();
        if (m_Context != nullptr)
            m_Context->UnrefAndDelete();
        CameraFixture::TearDown();
    }

    // One subshader per list of light modes ("" = no tag, an ALWAYS pass).
    Shader* NewShader(const char* name, const std::vector<std::vector<const char*>>& subShaders,
                      const char* queueTag = nullptr, const char* disableBatching = nullptr)
    {
        std::vector<SerializedSubShader> subs;
        for (const auto& modes : subShaders)
        {
            std::vector<SerializedPass> passes;
            for (const char* mode : modes)
                passes.push_back(MakePass(mode));
            SerializedSubShader sub = MakeSubShader(passes);
            if (queueTag != nullptr)
                sub.m_Tags.tags[ShaderTagRegistry::Intern("Queue")] = ShaderTagRegistry::Intern(queueTag);
            if (disableBatching != nullptr)
                sub.m_Tags.tags[ShaderTagRegistry::Intern("DisableBatching")] =
                    ShaderTagRegistry::Intern(disableBatching);
            subs.push_back(sub);
        }
        return ShaderOf(name, subs);
    }
    // A baked shader of the subshaders, parsed.
    Shader* ShaderOf(const char* name, const std::vector<SerializedSubShader>& subs)
    {
        auto* shader = static_cast<Shader*>(
            Object::Produce(Shader::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
        m_Assets.push_back(shader);
        SerializedShader& form = *shader->GetParsedForm();
        form.m_Name = name;
        form.m_SubShaders = subs;
        shader->SetBaked(true);
        shader->ForgetDefaultRuntime();
        shader->EnsureParsed();
        return shader;
    }
    Material* NewMaterial(Shader* shader, int32_t customQueue = -1)
    {
        Material* material = Material::CreateWithShader(shader, 0);
        material->m_CustomRenderQueue = customQueue;
        m_Assets.push_back(material);
        return material;
    }
    // An ordinary node at the position drawing with the materials; its draws
    // log its name.
    RenderNode& AddNode(const char* name, const std::vector<Material*>& materials,
                        const Vector3f& position = Vector3f(0, 0, 5))
    {
        return AddNodeTo(m_Queue, name, materials, position);
    }
    // The same in another queue (whose owner releases its nodes).
    RenderNode& AddNodeTo(RenderNodeQueue& queue, const char* name, const std::vector<Material*>& materials,
                          const Vector3f& position)
    {
        const uint32_t index = queue.AddNode();
        RenderNode& node = queue.GetNode(index);
        node.worldMatrix.MakeIdentity();
        node.worldMatrix.Get(0, 3) = position.x;
        node.worldMatrix.Get(1, 3) = position.y;
        node.worldMatrix.Get(2, 3) = position.z;
        node.worldBounds = AABB(position, Vector3f(0.5f, 0.5f, 0.5f));
        node.materialCount = static_cast<int32_t>(materials.size());
        node.materials = static_cast<RenderNodeMaterial*>(
            queue.MainThreadBuffer().Allocate(sizeof(RenderNodeMaterial) * materials.size()));
        for (size_t i = 0; i < materials.size(); ++i)
        {
            node.materials[i].shared = materials[i]->AcquireSharedData();
            node.materials[i].customRenderQueue = materials[i]->m_CustomRenderQueue;
        }
        m_Names.push_back(name);
        node.customData = &m_Names.back();
        node.customRender = &RenderLoopLogDraw;
        node.batchingKey[0] = 3;
        node.settings.staticBatchSubMeshCount = 0;
        return node;
    }
    void AddCallbackNode(const char* name, int32_t queue)
    {
        m_Names.push_back(name);
        m_Queue.AddCallbackNode(queue, &RenderLoopLogCallback, &m_Names.back());
    }
    // A context over the test queue, camera at the origin looking along +z
    // (view = scale (1, 1, -1)), perspective sorting.
    RenderLoopContext& Context(Camera* camera = nullptr)
    {
        if (m_Context == nullptr)
        {
            m_Context = new RenderLoopContext();
            m_Context->nodes = &m_Queue;
            m_Context->camera = camera;
            m_Context->worldToCamera.MakeIdentity();
            m_Context->worldToCamera.Get(2, 2) = -1.0f;
            m_Context->sortMode = 1;
        }
        return *m_Context;
    }

    ShaderTestDevice m_ShaderDevice;
    RenderNodeQueue m_Queue{kMemTempJobAlloc};
    // A deque: nodes point at their names, which must not move as more come.
    std::deque<std::string> m_Names;
    std::vector<Object*> m_Assets;
    RenderLoopContext* m_Context = nullptr;
};
