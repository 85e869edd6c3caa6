#pragma once
// The character-controller side of the physics module: the controller
// manager's life cycle (it exists while the scene does), the filter deciding
// whether two controllers collide, and the hit report that collects hits for
// "OnControllerColliderHit". No component of this build creates controllers;
// delivering the collected hits belongs to a controller component.
// Main thread only.
#include <vector>

#include "Platform/physx/PxPhysicsKit.h"
#include "Runtime/math/Vector3.h"

class Collider;
class ScriptMessageId;

extern ScriptMessageId kOnControllerColliderHit;

class ControllerFilterCallback : public physx::PxControllerFilterCallback
{
public:
    // False when the layer matrix separates the controllers' layers, or their
    // first shapes' filter data say the pair is ignored.
    bool filter(const physx::PxController& a, const physx::PxController& b) override;
};

struct ControllerHitRecord
{
    Collider* other = nullptr;
    Vector3f point;
    Vector3f normal;
    Vector3f moveDirection;
    float moveLength = 0.0f;
};

class ControllerHitReport : public physx::PxUserControllerHitReport
{
public:
    void onShapeHit(const physx::PxControllerShapeHit& hit) override;
    void onControllerHit(const physx::PxControllersHit& hit) override;
    void onObstacleHit(const physx::PxControllerObstacleHit&) override {}

    std::vector<ControllerHitRecord>& Records() { return m_Records; }

private:
    void Append(const physx::PxControllerHit& hit, Collider* other);

    std::vector<ControllerHitRecord> m_Records;
};

ControllerFilterCallback& GetControllerFilterCallback();
ControllerHitReport& GetControllerHitReport();
void CreateControllerManager();
void ReleaseControllerManager();
void RecreateControllerManager();
physx::PxControllerManager* GetControllerManager();
