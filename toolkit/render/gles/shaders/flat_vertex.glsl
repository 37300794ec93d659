// The inside of an opaque box, where nothing but the fill shows.
layout(location = 0) in vec4 i_extent;
layout(location = 3) in vec4 i_fill;
layout(location = 5) in vec4 i_params;
layout(location = 7) in vec4 i_grad;
flat out vec4 v_fill, v_params;
#ifdef GRADIENT
flat out vec4 v_grad;
#endif
void main() {
  gl_Position = place(mix(i_extent.xy, i_extent.zw, corner()));
  v_fill = premultiplied(i_fill);
  v_params = i_params;
#ifdef GRADIENT
  v_grad = i_grad;
#endif
}
