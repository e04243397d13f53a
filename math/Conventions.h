// Conventions of the module's transform mathematics, shared by every math
// header (each includes this one).
//
// - Row vectors: a point or direction v is transformed as v × M. Row r of a
//   rotation matrix is the image of local axis r. A point's Mat4 transform is
//   (x, y, z, 1) × M, so the translation (row 3) is added after the linear
//   part; every Mat4 of the module is affine, column 3 being (0, 0, 0, 1).
// - Products: in A × B, A acts first: v × (A × B) = (v × A) × B. A chain is
//   built from the identity by multiplying each new factor on the right.
// - Elementary rotations (c, s: cosine and sine of the angle):
//     heading Rh = (c, 0, -s), (0, 1, 0), (s, 0, c)     about +Y
//     pitch   Rp = (1, 0, 0), (0, c, s), (0, -s, c)     about +X
//     bank    Rb = (c, s, 0), (-s, c, 0), (0, 0, 1)     about +Z
//   An item's rotation from its Hpb is Rb × Rp × Rh: bank acts first, then
//   pitch, then heading.
// - Angles are radians unless a name says degrees. Quaternions are
//   (x, y, z, w): vector part first, scalar last.
// - Everything is double precision; the only single-precision values are
//   the intermediates of the Hpb quantisers, which mimic the host's float
//   degrees.
// - Zero: where an operation says so, a magnitude below ZeroThreshold
//   counts as zero; each such operation says where a NaN goes.
// - Output records come first, by reference. Unless its declaration says
//   so, an output must not be the same record as an input.
#pragma once

// 2^-52: values of smaller magnitude count as zero.
inline constexpr double ZeroThreshold = 0x1p-52;

inline constexpr double Pi = 3.141592653589793;
inline constexpr double HalfPi = 1.5707963267948966;
