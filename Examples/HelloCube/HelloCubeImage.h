#pragma once
// HelloCube's script image "HelloCube.dll", namespace "hello":
//   hello.Spinner  turns its game object about the vertical axis,
//                  degreesPerSecond (90 by default) each second of game time;
//   hello.ColourCycler
//                  its NextColour method (the button's stored click
//                  listener) gives the target renderer's material the next
//                  of three colours and plays the click source.
// RegisterHelloCubeImage registers it with the script runtime once; the
// player and the content tool call it before the runtime starts, beside the
// engine's and the UI library's images.
namespace hello
{
inline constexpr const char* kHelloCubeImageName = "HelloCube.dll";

bool RegisterHelloCubeImage();
} // namespace hello
