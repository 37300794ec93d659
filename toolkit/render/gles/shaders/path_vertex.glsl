// Tessellated paths: triangles whose vertices carry their coverage (the
// anti-aliased fringe) and the index of their paint in the uniform block.
layout(location = 0) in vec2 a_pos;
layout(location = 1) in float a_coverage;
layout(location = 2) in uint a_paint;
struct Paint {
  vec4 color;
  vec4 grad;
  vec4 clip;
  vec4 ramp;
};
layout(std140) uniform Paints { Paint paints[256]; };
out float v_coverage;
flat out vec4 v_color;
#ifdef GRADIENT
flat out vec4 v_grad;
flat out float v_ramp;
#endif
#ifdef CLIP
flat out vec4 v_clip;
#endif
void main() {
  gl_Position = place(a_pos);
  v_coverage = a_coverage;
  v_color = premultiplied(paints[a_paint].color);
#ifdef GRADIENT
  v_grad = paints[a_paint].grad;
  v_ramp = paints[a_paint].ramp.x;
#endif
#ifdef CLIP
  v_clip = paints[a_paint].clip;
#endif
}
