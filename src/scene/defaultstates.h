#pragma once
// The device states every state of the program starts its drawing from: no lighting, alpha
// blending off but set up for source alpha, solid fill, counter-clockwise culling, the Z buffer on,
// no fog, stage 0 modulating texture and diffuse with linear filtering, stage 1 off. The scene's
// 2D state blocks and the transparent queue rely on them.

namespace platform::gfx {
class Device;
}

void ApplyDefaultRenderStates(platform::gfx::Device& d);
