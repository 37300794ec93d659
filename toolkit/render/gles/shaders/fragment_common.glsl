// What every fragment stage shares: the output, the glyph atlas and gradient
// ramps, and the coverage of a pixel by a clip, a span or a rounded box.
out vec4 o_color;
uniform sampler2D u_atlas;
uniform sampler2D u_ramps;

// The pixel's centre in device pixels, y down.
vec2 pixel() { return vec2(gl_FragCoord.x, u_flip.x > 0.5 ? u_viewport.y - gl_FragCoord.y : gl_FragCoord.y); }

// How much of the pixel around p lies between lo and hi along one axis.
float span(float p, float lo, float hi) { return clamp(min(p + 0.5, hi) - max(p - 0.5, lo), 0.0, 1.0); }
float clip_coverage(vec2 p, vec4 c) { return span(p.x, c.x, c.z) * span(p.y, c.y, c.w); }
float corner_radius(vec2 q, vec4 r) { return q.x < 0.0 ? (q.y < 0.0 ? r.x : r.w) : (q.y < 0.0 ? r.y : r.z); }

// Coverage of a rounded box: exact along its straight edges, by distance in its corners.
float box(vec2 p, vec4 b, vec4 radii) {
  float c = span(p.x, b.x, b.z) * span(p.y, b.y, b.w);
  vec2 q = p - (b.xy + b.zw) * 0.5;
  float r = corner_radius(q, radii);
  vec2 d = abs(q) - (b.zw - b.xy) * 0.5 + r;
  float rounded = clamp(0.5 + r - length(d), 0.0, 1.0);
  return (r > 0.0 && d.x > 0.0 && d.y > 0.0) ? min(c, rounded) : c;
}

vec4 ramp(vec2 p, vec4 line, float row) {
  vec2 g = line.zw - line.xy;
  float len2 = dot(g, g);
  float t = len2 > 0.0 ? clamp(dot(p - line.xy, g) / len2, 0.0, 1.0) : 0.0;
  return texture(u_ramps, vec2((t * 255.0 + 0.5) / 256.0, row));
}
