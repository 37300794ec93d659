// Stroked circular arcs, one quad each; DASH, GRADIENT and CLIP choose the variant.
layout(location = 0) in vec4 i_extent;
layout(location = 1) in vec4 i_circle;
layout(location = 2) in vec4 i_angles;
layout(location = 3) in vec4 i_color;
layout(location = 4) in vec4 i_dash;
layout(location = 5) in vec4 i_grad;
layout(location = 6) in vec4 i_clip;
flat out vec4 v_circle, v_angles, v_color;
#ifdef DASH
flat out vec4 v_dash;
#endif
#ifdef GRADIENT
flat out vec4 v_grad;
#endif
#ifdef CLIP
flat out vec4 v_clip;
#endif
void main() {
  gl_Position = place(mix(i_extent.xy, i_extent.zw, corner()));
  v_circle = i_circle;
  v_angles = i_angles;
  v_color = premultiplied(i_color);
#ifdef DASH
  v_dash = i_dash;
#endif
#ifdef GRADIENT
  v_grad = i_grad;
#endif
#ifdef CLIP
  v_clip = i_clip;
#endif
}
