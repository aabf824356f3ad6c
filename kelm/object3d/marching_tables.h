// The marching-cubes tables (marching_tables.cpp). Corners of a cell with
// lower corner (X,Y,Z): 0 (X,Y,Z), 1 (nX,Y,Z), 2 (nX,nY,Z), 3 (X,nY,Z), then
// 4 to 7 the same at nZ; edges 0 (0-1), 1 (1-2), 2 (2-3), 3 (3-0), 4 (4-5),
// 5 (5-6), 6 (6-7), 7 (7-4), 8 (0-4), 9 (1-5), 10 (2-6), 11 (3-7).
#pragma once

namespace kelm_library {
namespace kelm {
namespace object3d_detail {

// Bit e of entry c: edge e joins a corner below and a corner not below.
extern const unsigned short marching_cubes_edges[256];
// Triples of edge numbers, ended by -1 (at most five triangles).
extern const signed char marching_cubes_triangles[256][16];

}  // namespace object3d_detail
}  // namespace kelm
}  // namespace kelm_library
