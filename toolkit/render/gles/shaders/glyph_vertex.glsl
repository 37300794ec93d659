// Glyphs: one quad each, placed on whole device pixels, with the image's place
// in the atlas.
layout(location = 0) in vec4 i_extent;
layout(location = 1) in vec4 i_rect;
layout(location = 2) in vec4 i_color;
layout(location = 3) in vec4 i_atlas;
layout(location = 4) in vec4 i_clip;
flat out vec4 v_place, v_color;
#ifdef CLIP
flat out vec4 v_clip;
#endif
void main() {
  gl_Position = place(mix(i_extent.xy, i_extent.zw, corner()));
  v_place = vec4(i_rect.xy, i_atlas.xy);
  v_color = premultiplied(i_color);
#ifdef CLIP
  v_clip = i_clip;
#endif
}
