/*
 * Routes gizmo calls to one shared recorder pointer, which nested scopes swap in and put back.
 */
#include "Scripts/Game/Effects/EffectGizmos.h"

namespace tovanix
{
namespace
{
// Not owned; null means that calls are dropped.
GizmoRecorder* s_Recorder = nullptr;
} // namespace

namespace EffectGizmos
{
void SetColor(VeltoEngine::Color color)
{
    if (s_Recorder == nullptr)
        return;
    // Stays current until the next call; lines and spheres copy it when drawn, icons carry no
    // colour.
    s_Recorder->color = color;
    s_Recorder->colorSet = true;
}

void DrawLine(VeltoEngine::Vector3 from, VeltoEngine::Vector3 to)
{
    if (s_Recorder != nullptr)
        s_Recorder->lines.push_back({from, to, s_Recorder->color});
}

void DrawSphere(VeltoEngine::Vector3 center, float radius)
{
    if (s_Recorder != nullptr)
        s_Recorder->spheres.push_back({center, radius, s_Recorder->color});
}

void DrawSolidSphere(VeltoEngine::Vector3 center, float radius)
{
    if (s_Recorder != nullptr)
        s_Recorder->spheres.push_back({center, radius, s_Recorder->color, true});
}

void DrawIcon(VeltoEngine::Vector3 position, const std::string& name)
{
    if (s_Recorder != nullptr)
        s_Recorder->icons.push_back({position, name});
}
} // namespace EffectGizmos

// The old pointer is saved before the body replaces it, so scopes must end in reverse order of
// creation, and the recorder must outlive its scope.
ScopedGizmoRecorder::ScopedGizmoRecorder(GizmoRecorder& recorder)
    : m_Previous(s_Recorder)
{
    s_Recorder = &recorder;
}

ScopedGizmoRecorder::~ScopedGizmoRecorder()
{
    s_Recorder = m_Previous;
}
} // namespace tovanix
