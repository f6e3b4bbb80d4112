/*
 * Puts the device into a known starting state by setting each value outright, without reading what
 * was there before. Drawing code that changes one of these states changes it for whatever is drawn
 * next, until this function or another call sets it again.
 */
#include "scene/defaultstates.h"

#include "platform/gfx/device.h"

using namespace platform::gfx;

void ApplyDefaultRenderStates(Device& d)
{
    d.setRenderState(RenderState::Lighting, 0u);
    d.setRenderState(RenderState::AlphaBlendEnable, 0u);
    // Blending is off but its factors are ready, so turning on AlphaBlendEnable, as the 2D state
    // blocks do, is enough: a source alpha of 0.25 mixes a quarter of the new colour with three
    // quarters of the old.
    d.setRenderState(RenderState::SrcBlend, Blend::SrcAlpha);
    d.setRenderState(RenderState::DestBlend, Blend::InvSrcAlpha);
    d.setRenderState(RenderState::FillMode, Fill::Solid);
    d.setRenderState(RenderState::CullMode, Cull::CCW);
    d.setRenderState(RenderState::ZEnable, ZBuffer::On);
    d.setRenderState(RenderState::StencilEnable, 0u);
    d.setRenderState(RenderState::Clipping, 1u);
    d.setRenderState(RenderState::EdgeAntialias, 0u);
    d.setRenderState(RenderState::ClipPlaneEnable, 0u);
    d.setRenderState(RenderState::VertexBlend, 0u);
    d.setRenderState(RenderState::FogEnable, 0u);
    d.setRenderState(RenderState::Ambient, 0x00FFFFFFu);
    d.setRenderState(RenderState::AmbientMaterialSource, MaterialSource::Material);
    d.setTextureStageState(0, TextureStageState::ColorOp, TextureOp::Modulate);
    d.setTextureStageState(0, TextureStageState::ColorArg1, TextureArg::Texture);
    d.setTextureStageState(0, TextureStageState::ColorArg2, TextureArg::Diffuse);
    d.setTextureStageState(0, TextureStageState::AlphaOp, TextureOp::Modulate);
    d.setTextureStageState(0, TextureStageState::AlphaArg1, TextureArg::Texture);
    d.setTextureStageState(0, TextureStageState::AlphaArg2, TextureArg::Diffuse);
    d.setTextureStageState(0, TextureStageState::MinFilter, MinFilter::Linear);
    d.setTextureStageState(0, TextureStageState::MagFilter, MagFilter::Linear);
    d.setTextureStageState(0, TextureStageState::MipFilter, MipFilter::Point);
    d.setTextureStageState(0, TextureStageState::MaxMipLevel, 0u);
    d.setTextureStageState(0, TextureStageState::TexCoordIndex, 0u);
    d.setTextureStageState(0, TextureStageState::TextureTransformFlags, 2u);
    // A disabled stage ends the texture chain, so the output of stage 0 is the final colour.
    d.setTextureStageState(1, TextureStageState::ColorOp, TextureOp::Disable);
    d.setTextureStageState(1, TextureStageState::AlphaOp, TextureOp::Disable);
    d.setRenderState(RenderState::ZBias, 0u);
}
