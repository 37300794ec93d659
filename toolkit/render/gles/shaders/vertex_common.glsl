// What every vertex stage shares: the corner of its quad a vertex is, from its
// index (four vertices to a primitive, drawn through one index buffer of quads).
vec2 corner() { return vec2(float(gl_VertexID & 1), float((gl_VertexID >> 1) & 1)); }
