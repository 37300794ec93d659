// Rounded boxes (a quad's rectangle, radii, border, gradient and shadow),
// one quad each; BORDER, CLIP, GRADIENT and SHADOW choose the variant.
layout(location = 0) in vec4 i_extent;
layout(location = 1) in vec4 i_outer;
layout(location = 2) in vec4 i_radii;
layout(location = 3) in vec4 i_fill;
layout(location = 4) in vec4 i_border;
layout(location = 5) in vec4 i_params;
layout(location = 6) in vec4 i_clip;
layout(location = 7) in vec4 i_grad;
layout(location = 8) in vec4 i_shadow_rect;
layout(location = 9) in vec4 i_shadow_radii;
layout(location = 10) in vec4 i_shadow_color;
flat out vec4 v_outer, v_radii, v_fill, v_params;
#ifdef BORDER
flat out vec4 v_border;
#endif
#ifdef CLIP
flat out vec4 v_clip;
#endif
#ifdef GRADIENT
flat out vec4 v_grad;
#endif
#ifdef SHADOW
flat out vec4 v_shadow_rect, v_shadow_radii, v_shadow_color;
#endif
void main() {
  gl_Position = place(mix(i_extent.xy, i_extent.zw, corner()));
  v_outer = i_outer;
  v_radii = i_radii;
  v_fill = premultiplied(i_fill);
  v_params = i_params;
#ifdef BORDER
  v_border = premultiplied(i_border);
#endif
#ifdef CLIP
  v_clip = i_clip;
#endif
#ifdef GRADIENT
  v_grad = i_grad;
#endif
#ifdef SHADOW
  v_shadow_rect = i_shadow_rect;
  v_shadow_radii = i_shadow_radii;
  v_shadow_color = premultiplied(i_shadow_color);
#endif
}
