// A glyph's coverage, read texel for pixel from the atlas, in its colour.
flat in vec4 v_place, v_color;
#ifdef CLIP
flat in vec4 v_clip;
#endif
void main() {
  vec2 p = pixel();
  float a = texelFetch(u_atlas, ivec2(p - v_place.xy + v_place.zw), 0).r;
#ifdef CLIP
  a *= clip_coverage(p, v_clip);
#endif
  o_color = v_color * a;
}
