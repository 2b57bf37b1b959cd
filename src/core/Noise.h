// Noise: smooth two-dimensional gradient (Perlin) noise for procedural surfaces and wobbles.
//
//   float h = PerlinNoise(x * 0.3f, z * 0.3f);        // in [0, 1], 0.5 on every whole point
//   float d = PerlinNoiseSigned(t, 7.5f) * amplitude;  // in [-1, 1], 0 on every whole point
//
// The value is continuous and smooth (its slope too) everywhere, including across whole
// coordinates, and repeats every 256 units along each axis. It is the same on every run and
// every platform that rounds floats the same way: the gradient table is fixed, not seeded.
// Sampling at whole coordinates always gives the middle value, so step between samples by a
// fraction (or scale the coordinates) to see the pattern. Coordinates must fit an int.
#pragma once

namespace ng {

// Noise in [-1, 1]; its extremes are reached only near the middle of some lattice cells.
float PerlinNoiseSigned(float x, float y);
// The same noise moved into [0, 1]: 0.5 + 0.5 * PerlinNoiseSigned(x, y).
float PerlinNoise(float x, float y);

}  // namespace ng
