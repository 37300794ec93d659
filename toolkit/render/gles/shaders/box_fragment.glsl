// A rounded box's coverage, fill and border per pixel, over the Cairo back
// end's shadow profile in the SHADOW variant.
flat in vec4 v_outer, v_radii, v_fill, v_params;
#ifdef BORDER
flat in vec4 v_border;
#endif
#ifdef CLIP
flat in vec4 v_clip;
#endif
#ifdef GRADIENT
flat in vec4 v_grad;
#endif
#ifdef SHADOW
flat in vec4 v_shadow_rect, v_shadow_radii, v_shadow_color;
#endif
void main() {
  vec2 p = pixel();
  float co = box(p, v_outer, v_radii);
#ifdef GRADIENT
  vec4 fill = v_params.z >= 0.0 ? premultiplied(ramp(p, v_grad, v_params.z)) : v_fill;
#else
  vec4 fill = v_fill;
#endif
#ifdef BORDER
  float w = v_params.x;
  vec4 inner = v_outer + vec4(w, w, -w, -w);
  float ci = (inner.z > inner.x && inner.w > inner.y) ? box(p, inner, max(v_radii - w, 0.0)) : 0.0;
  float ring = max(co - ci, 0.0);
  bool border_below = v_params.y > 0.5 && v_params.y < 1.5;
  vec4 lower = border_below ? v_border * co : fill * co;
  vec4 upper = border_below ? fill * ci : v_border * ring;
  vec4 o = v_params.y > 1.5 ? fill * ring : upper + lower * (1.0 - upper.a);
#else
  vec4 o = fill * co;
#endif
#ifdef SHADOW
  // The Cairo back end's shadow mask: a rounded box faded by a smoothstep
  // across the blur on both sides of its edge, kept in eight bits.
  vec2 h = (v_shadow_rect.zw - v_shadow_rect.xy) * 0.5;
  vec2 q = p - (v_shadow_rect.xy + v_shadow_rect.zw) * 0.5;
  float r = corner_radius(q, v_shadow_radii);
  vec2 d = abs(q) - h + r;
  float dist = length(max(d, 0.0)) + min(max(d.x, d.y), 0.0) - r;
  float blur = v_params.w;
  float s = blur > 0.0 ? floor((1.0 - smoothstep(-blur, blur, dist)) * 255.0 + 0.5) / 255.0
                       : box(p, v_shadow_rect, v_shadow_radii);
  o += v_shadow_color * (s * (1.0 - o.a));
#endif
#ifdef CLIP
  o *= clip_coverage(p, v_clip);
#endif
  o_color = o;
}
