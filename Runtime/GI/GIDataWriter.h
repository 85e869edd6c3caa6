#pragma once
// Writes precomputed GI data in the stored forms the GI data files are read
// in: the test fixtures, the fuzz seeds and content tools use it. The
// fixture is a small plane system (4 × 4 output texels, one input point per
// 2 × 2 quadrant, two charts: the left and right halves, one renderer each)
// and a probe set of four probes at the plane's corners.
#include <cstdint>
#include <vector>

#include "Runtime/core/Containers/EngineString.h"
#include "Runtime/core/Hashing/Hash128.h"

constexpr int32_t kGIFixtureOutputSize = 4;
constexpr uint32_t kGIFixturePointCount = 4;
constexpr uint32_t kGIFixtureProbeCount = 4;

// The material the fixture system's points of a chart (0 left, 1 right) are
// named by in its material data: the instance hash of the renderer that
// covers that chart.
Hash128 GIFixtureChartMaterial(const Hash128& kitGuid, int32_t chart);

// The stored bytes of one kind (GIDataFileKind) of the fixture system (kinds
// iws to ecm) or probe set (rpc, pos), whose kit GUID is the hash's bytes.
std::vector<uint8_t> MakeGIFixtureBytes(int32_t kind, const Hash128& hash);
// The same with another kit GUID (a system's GUID is its input-system hash,
// which differs from the radiosity hash its files are named by).
std::vector<uint8_t> MakeGIFixtureBytes(int32_t kind, const Hash128& hash, const Hash128& kitGuid);
// Writes the file of the kind under folder/<relative path of the hash>;
// false when the folder or file cannot be written.
bool WriteGIDataFile(const core::string& folder, const Hash128& hash, int32_t kind, const std::vector<uint8_t>& bytes);
// Every kind of the fixture system, or of the fixture probe set.
bool WriteGIFixtureSystem(const core::string& folder, const Hash128& hash);
bool WriteGIFixtureSystem(const core::string& folder, const Hash128& hash, const Hash128& kitGuid);
bool WriteGIFixtureProbeSet(const core::string& folder, const Hash128& hash);
