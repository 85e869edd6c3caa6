#pragma once
// Scene-editor gizmos of the effect components. The player has no editor and
// draws no gizmos: the calls go to the recorder installed by a test (or a
// tool) and are dropped when none is installed. Main thread only; the
// recorder holds plain values, never script objects.
#include <string>
#include <vector>

#include "Scripts/VeltoEngine/Color.h"
#include "Scripts/VeltoEngine/Vector3.h"

namespace tovanix
{
struct GizmoLine
{
    VeltoEngine::Vector3 from;
    VeltoEngine::Vector3 to;
    VeltoEngine::Color color;
};

struct GizmoSphere
{
    VeltoEngine::Vector3 center;
    float radius;
    VeltoEngine::Color color;
    bool solid = false; // filled, not a wire outline
};

struct GizmoIcon
{
    VeltoEngine::Vector3 position;
    std::string name;
};

struct GizmoRecorder
{
    VeltoEngine::Color color{1.0f, 1.0f, 1.0f, 1.0f};
    bool colorSet = false;
    std::vector<GizmoLine> lines;
    std::vector<GizmoSphere> spheres;
    std::vector<GizmoIcon> icons;
};

namespace EffectGizmos
{
void SetColor(VeltoEngine::Color color);
void DrawLine(VeltoEngine::Vector3 from, VeltoEngine::Vector3 to);
void DrawSphere(VeltoEngine::Vector3 center, float radius);
void DrawSolidSphere(VeltoEngine::Vector3 center, float radius);
// An icon image of the editor's gizmo folder, by file name.
void DrawIcon(VeltoEngine::Vector3 position, const std::string& name);
} // namespace EffectGizmos

// Installs a recorder for its lifetime (the previous one comes back after).
class ScopedGizmoRecorder
{
public:
    explicit ScopedGizmoRecorder(GizmoRecorder& recorder);
    ~ScopedGizmoRecorder();
    ScopedGizmoRecorder(const ScopedGizmoRecorder&) = delete;
    ScopedGizmoRecorder& operator=(const ScopedGizmoRecorder&) = delete;

private:
    GizmoRecorder* m_Previous;
};
} // namespace tovanix
