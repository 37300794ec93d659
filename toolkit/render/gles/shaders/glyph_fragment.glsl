// A glyph's coverage, read texel for pixel from the atlas, in its colour; in
// the picture variant, the premultiplied pixels of a graph's picture, whose
// bytes lie as B G R A.
flat in vec4 v_place, v_color;
#ifdef PICTURE
uniform sampler2D u_pictures;
#endif
#ifdef CLIP
flat in vec4 v_clip;
#endif
void main() {
  vec2 p = pixel();
#ifdef CLIP
  float c = clip_coverage(p, v_clip);
#else
  float c = 1.0;
#endif
#ifdef PICTURE
  o_color = texelFetch(u_pictures, ivec2(p - v_place.xy + v_place.zw), 0).bgra * c;
#else
  o_color = v_color * (texelFetch(u_atlas, ivec2(p - v_place.xy + v_place.zw), 0).r * c);
#endif
}
