// The inside of an opaque box: its fill, or its gradient in the GRADIENT variant.
flat in vec4 v_fill, v_params;
#ifdef GRADIENT
flat in vec4 v_grad;
#endif
void main() {
#ifdef GRADIENT
  o_color = v_params.z >= 0.0 ? premultiplied(ramp(pixel(), v_grad, v_params.z)) : v_fill;
#else
  o_color = v_fill;
#endif
}
