#pragma once
// The engine's built-in white texture: a small opaque white image, made on
// first use on the main thread (it needs the device for its upload) and kept
// as an engine object (hide flags 61). Drawing code that wants a flat colour
// through a textured shader samples it.
class Texture2D;

// Null without a graphics device. A texture destroyed behind the engine's
// back (a device reset that cleared every object) is made again.
Texture2D* GetBuiltinWhiteTexture();
// Destroys it (graphics shutdown, tests that tear their device down).
void DestroyBuiltinWhiteTexture();
