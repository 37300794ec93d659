// What every stage of every program begins with: precision, the target's size
// in device pixels and which way its rows run, premultiplying, placing a point.
precision highp float;
precision highp int;
uniform vec2 u_viewport;
uniform vec2 u_flip;
const float PI = 3.14159265358979;

vec4 premultiplied(vec4 c) { return vec4(c.rgb * c.a, c.a); }

vec4 place(vec2 device) {
  vec2 ndc = device / u_viewport * 2.0 - 1.0;
  return vec4(ndc.x, ndc.y * u_flip.y, 0.0, 1.0);
}
