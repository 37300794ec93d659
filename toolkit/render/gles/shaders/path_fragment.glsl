// A tessellated path's pixel: its paint (colour or gradient) times the coverage.
in float v_coverage;
flat in vec4 v_color;
#ifdef GRADIENT
flat in vec4 v_grad;
flat in float v_ramp;
#endif
#ifdef CLIP
flat in vec4 v_clip;
#endif
void main() {
  vec2 p = pixel();
#ifdef GRADIENT
  vec4 c = v_ramp >= 0.0 ? premultiplied(ramp(p, v_grad, v_ramp)) : v_color;
#else
  vec4 c = v_color;
#endif
  float a = v_coverage;
#ifdef CLIP
  a *= clip_coverage(p, v_clip);
#endif
  o_color = c * a;
}
