// A stroked circular arc's coverage per pixel, with its caps and, in the DASH
// variant, its dashes.
flat in vec4 v_circle, v_angles, v_color;
#ifdef DASH
flat in vec4 v_dash;
#endif
#ifdef GRADIENT
flat in vec4 v_grad;
#endif
#ifdef CLIP
flat in vec4 v_clip;
#endif

// Coverage across a line of half width h at distance `delta` from its
// centre: flat at min(2h, 1), falling to nothing half a pixel past the edge.
float band(float delta, float h) { return clamp(min(h + 0.5 - abs(delta), min(2.0 * h, 1.0)), 0.0, 1.0); }

// The piece of the arc between angles b0 and b1 (from its start, clockwise)
// at the pixel `d` from the centre, `rho` away at angle `t` from the start.
float piece(vec2 d, float rho, float t, float b0, float b1) {
  float r = v_circle.z, h = v_circle.w, cap = v_angles.z;
  float mid = (b0 + b1) * 0.5, half_sweep = (b1 - b0) * 0.5;
  float rel = t - mid;
  rel -= 2.0 * PI * floor((rel + PI) / (2.0 * PI));
  // How far inside the nearer end the pixel lies, along the circle.
  float inside = half_sweep - abs(rel);
  float along = rho * sin(clamp(inside, -0.5 * PI, 0.5 * PI));
  float radial = band(rho - r, h);
  if (cap < 0.5) return radial * clamp(0.5 + along, 0.0, 1.0);
  if (cap > 1.5) return radial * clamp(0.5 + along + h, 0.0, 1.0);
  float end = v_angles.x + mid + sign(rel) * half_sweep;
  vec2 tip = r * vec2(cos(end), sin(end));
  return max(inside >= 0.0 ? radial : 0.0, band(length(d - tip), h));
}

void main() {
  vec2 p = pixel();
  vec2 d = p - v_circle.xy;
  float rho = length(d);
  float t = atan(d.y, d.x) - v_angles.x;
  t -= 2.0 * PI * floor(t / (2.0 * PI));
  float sweep = v_angles.y;
#ifdef DASH
  // Arc length from the start, where a pixel past the end counts from the
  // nearer end; the dash containing it and its neighbours decide. An arc
  // without dashes (period 0) sharing the batch is drawn whole.
  float r = v_circle.z;
  float s = (t > sweep && 2.0 * PI - t < t - sweep) ? (t - 2.0 * PI) * r : t * r;
  float on = v_dash.x, period = v_dash.w, shift = v_dash.z, length = sweep * r;
  if (!(period > 0.0)) {
    on = length;
    period = 2.0 * length + 1.0;
    shift = 0.0;
  }
  float a = 0.0;
  // On a whole circle the pixel lies near both the start and the end.
  int passes = sweep > 2.0 * PI - 1e-4 ? 2 : 1;
  for (int pass = 0; pass < passes; ++pass) {
    float at = pass == 0 ? s : (s > 0.5 * length ? s - length : s + length);
    float k = floor((at + shift) / period);
    for (int i = -1; i <= 1; ++i) {
      float start = (k + float(i)) * period - shift;
      float s0 = max(start, 0.0), s1 = min(start + on, length);
      // Neighbouring dashes meet in the gap where their caps overlap: their
      // coverages combine as two shapes over one pixel.
      if (s1 >= s0 && (pass == 0 || (at - s) * (s0 - 0.5 * length) > 0.0))
        a = 1.0 - (1.0 - a) * (1.0 - piece(d, rho, t, s0 / r, s1 / r));
    }
  }
#else
  float a = piece(d, rho, t, 0.0, sweep);
#endif
#ifdef GRADIENT
  vec4 c = v_angles.w >= 0.0 ? premultiplied(ramp(p, v_grad, v_angles.w)) : v_color;
#else
  vec4 c = v_color;
#endif
#ifdef CLIP
  a *= clip_coverage(p, v_clip);
#endif
  o_color = c * a;
}
