#pragma once
// The renderers' GPU tests compare read-backs with reviewed golden images in
// Tests/golden; on a mismatch they write what they drew into the build folder.
#include <cstdint>
#include <string>
#include <vector>

std::string RenderersGoldenPath(const char* name);
std::string RenderersOutputPath(const char* name);
// Decodes a PNG into RGBA rows, bottom row first as the read-back holds them;
// false when the file is missing or not a PNG.
bool ReadGoldenPng(const std::string& path, std::vector<uint8_t>& pixels, uint32_t& width, uint32_t& height);
// Writes a square RGBA read-back (bottom row first) as a PNG; a failure to
// encode or open the file writes nothing.
void WriteFramePng(const std::string& path, const std::vector<uint8_t>& pixels, int32_t size);
