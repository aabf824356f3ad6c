// The object generators: elevation surfaces, isolines (marching squares),
// isosurfaces (marching cubes), spheres and appended objects. Expected
// values are worked by hand from the grids, or are properties of the meshes
// (closed, consistently oriented, Euler characteristic 2) checked by brute
// force.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "kelm/core/abort.h"
#include "kelm/object3d/generators_impl.h"
#include "kelm/object3d/marching_tables.h"
#include "tests/kelm/object3d/helpers.h"

using kelm_library::Kelm;
using kelm_library::KelmList;
using kelm_library::KelmArgumentException;
using kelm_library::KelmInstanceException;
using kelm_test::image;
using kelm_test::instance;

namespace {

// Runs the mesh generators on small grids and checks the vertices, the index lists and the errors
// they give. A generator returns an image with one column per vertex and fills a list with one
// index record per primitive; prim() and vertex() read these back as plain vectors. Small cases
// are compared with numbers worked by hand. Larger ones are judged by properties:
// check_closed_mesh() pairs up the edges, signed_volume() shows which way the triangles face, and
// loops over the grid count the edges a surface must cross. Subdivided spheres are compared with a
// slow reference search.
typedef KelmList<unsigned int> Prims;

std::vector<unsigned int> prim(const Prims& p, unsigned int i) {
  return std::vector<unsigned int>(p[i].data, p[i].data + p[i].size());
}
// Vertices are columns, and the three rows hold x, y and z.
std::vector<float> vertex(const Kelm<float>& v, unsigned int i) { return { v(i, 0), v(i, 1), v(i, 2) }; }

// A field that counts its calls.
struct Counting_field {
  // Mutable because the call operators are const; both the 2D and the 3D form add to the same
  // count.
  mutable unsigned int calls = 0;
  float operator()(float, float) const {
    ++calls;
    // The field is 0 everywhere, so at isovalue 0.5 nothing is crossed and only the number of
    // calls matters.
    return 0;
  }
  float operator()(float, float, float) const {
    ++calls;
    return 0;
  }
};

TEST(Elevation3d, GridVerticesQuadsAndColours) {
  // A 3 x 2 image of 3 channels and its elevation e(x, y) = 10x + y.
  Kelm<float> img(3, 2, 1, 3);
  // Channel 1 at 255 and the zeros in the others make the overall range 0..255, so scaling colours
  // to 0..255 leaves the values as they are.
  for (unsigned int y = 0; y < 2; ++y)
    for (unsigned int x = 0; x < 3; ++x) {
      img(x, y, 0, 0) = x * 51.0f;  // 0, 51, 102: red 0, 50, 100 of range 0..255
      img(x, y, 0, 1) = 255;
      img(x, y, 0, 2) = y * 10.0f;
    }
  Kelm<float> elevation(3, 2, 1, 1);
  for (unsigned int y = 0; y < 2; ++y)
    for (unsigned int x = 0; x < 3; ++x) elevation(x, y) = 10.0f * x + y;
  Prims prims;
  KelmList<float> colors;
  const Kelm<float> v = img.get_elevation3d(prims, colors, elevation);
  // One vertex per pixel, numbered x + 3 * y, with the elevation as its z.
  ASSERT_EQ(v.width, 6U);
  for (unsigned int y = 0; y < 2; ++y)
    for (unsigned int x = 0; x < 3; ++x)
      EXPECT_EQ(vertex(v, x + 3 * y), (std::vector<float>{ float(x), float(y), 10.0f * x + y }));
  ASSERT_EQ(prims.width, 2U);
  // A 3 x 2 image has two cells. Each quad goes from (x, y) to (x, y+1), (x+1, y+1) and (x+1, y),
  // which for x = 0 is 0, 3, 4, 1.
  EXPECT_EQ(prim(prims, 0), (std::vector<unsigned int>{ 0, 3, 4, 1 }));
  EXPECT_EQ(prim(prims, 1), (std::vector<unsigned int>{ 1, 4, 5, 2 }));
  // Range 0..255 over all values; each cell coloured from its first corner.
  ASSERT_EQ(colors.width, 2U);
  EXPECT_EQ(std::vector<float>(colors[0].data, colors[0].data + 3), (std::vector<float>{ 0, 255, 0 }));
  // The first corner of the second cell is pixel (1, 0), whose red is 51.
  EXPECT_EQ(std::vector<float>(colors[1].data, colors[1].data + 3), (std::vector<float>{ 51, 255, 0 }));

  // One channel: grey; two channels: blue 0; all values equal: black.
  Kelm<float> grey(2, 2, 1, 1, 4.0f), two(2, 2, 1, 2, 4.0f);
  // The 8 sits in the last pixel, so the range is 4..8 while the first corner holds the minimum
  // and comes out black.
  grey(1, 1) = 8;
  two(1, 1, 0, 1) = 8;
  const Kelm<float> flat(2, 2, 1, 1, 0.0f);
  grey.get_elevation3d(prims, colors, flat);
  EXPECT_EQ(std::vector<float>(colors[0].data, colors[0].data + 3), (std::vector<float>{ 0, 0, 0 }));
  // Now the first corner is the maximum of the same range, which gives white in all three
  // channels.
  grey(1, 1) = 4;
  grey(0, 0) = 8;
  grey.get_elevation3d(prims, colors, flat);
  EXPECT_EQ(std::vector<float>(colors[0].data, colors[0].data + 3), (std::vector<float>{ 255, 255, 255 }));
  // The first pixel holds 4, the minimum, in both channels, and the missing third channel counts
  // as 0.
  two.get_elevation3d(prims, colors, flat);
  EXPECT_EQ(std::vector<float>(colors[0].data, colors[0].data + 3), (std::vector<float>{ 0, 0, 0 }));
  // With minimum and maximum both 7 the range is zero, so scaling by it would divide by zero;
  // black is the required answer.
  const Kelm<float> equal(2, 2, 1, 3, 7.0f);
  equal.get_elevation3d(prims, colors, flat);
  EXPECT_EQ(std::vector<float>(colors[0].data, colors[0].data + 3), (std::vector<float>{ 0, 0, 0 }));
}

TEST(Elevation3d, SizesAndErrors) {
  // One record in each list, to tell what a failing call clears from what it leaves alone.
  Prims prims = kelm_test::primitives({ { 0 } });
  KelmList<float> colors;
  colors.assign(1U, 1U, 1U, 1U, 3U, {200, 200, 200});
  const Kelm<float> img(1, 4, 1, 1, 0.0f);
  // A one-pixel-wide image: no cell; the colours are cleared first.
  try {
    // The image serves as its own elevation, so the dimensions agree and the size check is the one
    // that throws.
    img.get_elevation3d(prims, colors, img);
    FAIL();
  } catch (const KelmArgumentException& e) {
    EXPECT_STREQ(e.what(), "Kelm<float>::elevation3d(): Invalid specified size (1,4).");
  }
  EXPECT_EQ(colors.width, 0U);
  // The colours are gone, but the primitives are still the record put in above.
  EXPECT_EQ(prims.width, 1U);
  const Kelm<float> other(3, 3, 1, 1, 0.0f);
  try {
    other.get_elevation3d(prims, colors, img);
    FAIL();
  } catch (const KelmArgumentException& e) {
    EXPECT_EQ(std::string(e.what()), instance(other) + "get_elevation3d(): Instance and specified elevation " +
                                         kelm_test::dims(img) + " have incompatible dimensions.");
  }
  // Sizes -100 over (0,0)-(9,9): 9 x 9 samples (no +1), against 10 x 10 for
  // isolines.
  Counting_field f;
  // -100 means 100 percent of the extent, here 9 samples per axis, although the corners are given
  // from (9,9) to (0,0). 9 x 9 samples make 81 calls and 8 x 8 = 64 quads.
  Kelm<float>::elevation3d(prims, f, 9, 9, 0, 0, -100, -100);
  EXPECT_EQ(f.calls, 81U);
  EXPECT_EQ(prims.width, 64U);
  // The counter runs on over calls, so it must be reset before each count.
  f.calls = 0;
  Kelm<float>::isoline3d(prims, f, 0.5f, 0, 0, 9, 9, -100, -100);
  // 10 calls for the first row, then two for each of the 9 x 9 cells: 172 in all. That is more
  // than the 100 grid points, so some points are evaluated more than once.
  EXPECT_EQ(f.calls, 10U + 9U * 2 * 9);
  // A count of 1 gives nothing and calls nothing.
  f.calls = 0;
  // An axis with a single sample has no cell, whatever the other axis asks for.
  EXPECT_TRUE(Kelm<float>::isoline3d(prims, f, 0.5f, 0, 0, 9, 9, 0, 10).is_empty());
  EXPECT_TRUE(Kelm<float>::isosurface3d(prims, f, 0.5f, 0, 0, 0, 9, 9, 9, 5, 1, 5).is_empty());
  // A reversed box with a percentage counts 1.
  EXPECT_TRUE(Kelm<float>::isoline3d(prims, f, 0.5f, 9, 9, 0, 0, -100, -100).is_empty());
  // Covers the three calls above together: none of them evaluated the field.
  EXPECT_EQ(f.calls, 0U);
}

TEST(Isoline3d, ConfigurationsAndSharedVertices) {
  Prims prims;
  // Left column 0, right column 1: configuration 9, one vertical segment.
  const Kelm<float> step = image<float>(2, 2, 1, 1, { 0, 1, 0, 1 });
  // Corners are numbered around the cell: (0,0), (1,0), (1,1), (0,1). Corners 0 and 3 lie below
  // 0.5, and bits 1 + 8 give configuration 9.
  Kelm<float> v = step.get_isoline3d(prims, 0.5f, -100, -100);
  ASSERT_EQ(v.width, 2U);
  // The place on the edge is interpolated: (0.5 - 0) / (1 - 0) = 0.5 of the way from x = 0 to x =
  // 1.
  EXPECT_EQ(vertex(v, 0), (std::vector<float>{ 0.5f, 0, 0 }));
  EXPECT_EQ(vertex(v, 1), (std::vector<float>{ 0.5f, 1, 0 }));
  ASSERT_EQ(prims.width, 1U);
  EXPECT_EQ(prim(prims, 0), (std::vector<unsigned int>{ 0, 1 }));
  // Saddle: corners 0 and 2 below: (edge 0, edge 1) and (edge 2, edge 3),
  // vertices made for edges 0, 1, 2, 3 in that order.
  const Kelm<float> saddle = image<float>(2, 2, 1, 1, { 0, 1, 1, 0 });
  // All four edges are cut here, and two pairings would be possible. The expected one cuts off
  // corners 1 and 3, the high ones, so the two low corners stay connected.
  v = saddle.get_isoline3d(prims, 0.5f, -100, -100);
  ASSERT_EQ(v.width, 4U);
  EXPECT_EQ(vertex(v, 0), (std::vector<float>{ 0.5f, 0, 0 }));
  EXPECT_EQ(vertex(v, 1), (std::vector<float>{ 1, 0.5f, 0 }));
  EXPECT_EQ(vertex(v, 2), (std::vector<float>{ 0.5f, 1, 0 }));
  EXPECT_EQ(vertex(v, 3), (std::vector<float>{ 0, 0.5f, 0 }));
  ASSERT_EQ(prims.width, 2U);
  EXPECT_EQ(prim(prims, 0), (std::vector<unsigned int>{ 0, 1 }));
  EXPECT_EQ(prim(prims, 1), (std::vector<unsigned int>{ 2, 3 }));
  // Isovalue out of range: nothing.
  EXPECT_TRUE(step.get_isoline3d(prims, 5, -100, -100).is_empty());
  // The two segments of the saddle are gone: a call that finds nothing still empties the list.
  EXPECT_EQ(prims.width, 0U);

  // A disc: one vertex per crossed grid edge (brute force), every vertex in
  // exactly two segments (the line is closed).
  Kelm<float> disc(9, 8, 1, 1);
  // Squared distance to (4, 3.5). At isovalue 7 the radius is about 2.65, which stays inside the
  // image, so the line cannot end at a border.
  for (unsigned int y = 0; y < 8; ++y)
    for (unsigned int x = 0; x < 9; ++x) disc(x, y) = (x - 4.0f) * (x - 4.0f) + (y - 3.5f) * (y - 3.5f);
  unsigned int crossed = 0;
  for (unsigned int y = 0; y < 8; ++y)
    for (unsigned int x = 0; x < 9; ++x) {
      // An edge is crossed when just one of its ends is below the isovalue; the bounds tests skip
      // neighbours outside the image.
      if (x + 1 < 9 && (disc(x, y) < 7) != (disc(x + 1, y) < 7)) ++crossed;
      if (y + 1 < 8 && (disc(x, y) < 7) != (disc(x, y + 1) < 7)) ++crossed;
    }
  v = disc.get_isoline3d(prims, 7, -100, -100);
  // A larger number would mean that neighbouring cells made their own copies of a shared vertex.
  EXPECT_EQ(v.width, crossed);
  std::vector<unsigned int> uses(v.width, 0);
  for (unsigned int l = 0; l < prims.width; ++l)
    for (unsigned int k = 0; k < 2; ++k) ++uses[prims[l][k]];
  for (unsigned int u : uses) EXPECT_EQ(u, 2U);

  // Errors: several channels, then several slices.
  const Kelm<float> rgb(2, 2, 1, 3), volume(2, 2, 2, 1);
  try {
    rgb.get_isoline3d(prims, 0, -100, -100);
    FAIL();
  } catch (const KelmInstanceException& e) {
    EXPECT_EQ(std::string(e.what()), instance(rgb) + "get_isoline3d(): Instance is not a scalar image.");
  }
  try {
    volume.get_isoline3d(prims, 0, -100, -100);
    FAIL();
  } catch (const KelmInstanceException& e) {
    EXPECT_EQ(std::string(e.what()), instance(volume) + "get_isoline3d(): Instance is not a 2d image.");
  }
}

// Closed and consistently oriented: every directed edge once, its reverse
// once; returns V - E + F.
int check_closed_mesh(const Kelm<float>& v, const Prims& prims) {
  // Counts the uses of each edge in its direction. Two neighbouring triangles that face the same
  // way run along their common edge in opposite directions.
  std::map<std::pair<unsigned int, unsigned int>, int> directed;
  for (unsigned int l = 0; l < prims.width; ++l)
    for (unsigned int k = 0; k < 3; ++k) ++directed[{ prims[l][k], prims[l][(k + 1) % 3] }];
  unsigned int bad = 0;
  for (const auto& e : directed) {
    const auto reverse = directed.find({ e.first.second, e.first.first });
    // A count above 1 means two triangles with clashing orientation or a doubled triangle; a
    // missing reverse means a hole.
    if (e.second != 1 || reverse == directed.end() || reverse->second != 1) ++bad;
  }
  EXPECT_EQ(bad, 0U);
  // In a closed mesh each edge is stored once per direction, hence the halving. For the 20-sided
  // start of the sphere this is 12 - 30 + 20 = 2.
  return static_cast<int>(v.width) - static_cast<int>(directed.size() / 2) + static_cast<int>(prims.width);
}

// Six times the signed volume enclosed (positive: normals point outward).
double signed_volume(const Kelm<float>& v, const Prims& prims) {
  double vol = 0;
  for (unsigned int l = 0; l < prims.width; ++l) {
    const unsigned int a = prims[l][0], b = prims[l][1], c = prims[l][2];
    const double ax = v(a, 0), ay = v(a, 1), az = v(a, 2), bx = v(b, 0), by = v(b, 1), bz = v(b, 2), cx = v(c, 0),
                 cy = v(c, 1), cz = v(c, 2);
    // The triple product a . (b x c), six times the signed volume of the tetrahedron between the
    // triangle and the origin. In a closed mesh the parts outside the surface cancel, so the
    // origin may lie anywhere.
    vol += ax * (by * cz - bz * cy) - ay * (bx * cz - bz * cx) + az * (bx * cy - by * cx);
  }
  return vol;
}

TEST(Isosurface3d, TablesFollowTheRule) {
  using kelm_library::kelm::object3d_detail::marching_cubes_edges;
  using kelm_library::kelm::object3d_detail::marching_cubes_triangles;
  // The two corners joined by each of the cube's 12 edges; the bits of the edge table follow this
  // order.
  const unsigned int ends[12][2] = { { 0, 1 }, { 1, 2 }, { 2, 3 }, { 3, 0 }, { 4, 5 }, { 5, 6 },
                                     { 6, 7 }, { 7, 4 }, { 0, 4 }, { 1, 5 }, { 2, 6 }, { 3, 7 } };
  for (unsigned int c = 0; c < 256; ++c) {
    // Bit i of c tells the side of corner i, and an edge is cut when its two ends differ. For c =
    // 1 those are edges 0, 3 and 8, so the rule gives 1 + 8 + 256 = 265.
    unsigned int rule = 0, used = 0, k = 0;
    for (unsigned int e = 0; e < 12; ++e)
      if (((c >> ends[e][0]) & 1) != ((c >> ends[e][1]) & 1)) rule |= 1U << e;
    EXPECT_EQ(marching_cubes_edges[c], rule) << c;
    // The triangles use exactly the cut edges, in whole triples.
    for (; k < 16 && marching_cubes_triangles[c][k] >= 0; ++k) used |= 1U << marching_cubes_triangles[c][k];
    EXPECT_EQ(used, rule) << c;
    EXPECT_EQ(k % 3, 0U) << c;
    // At most 15 entries, or five triangles, leave room for the end mark. The loop over single
    // rows further down has no bound of its own and stops at this mark.
    EXPECT_EQ(marching_cubes_triangles[c][15], -1);
  }
  // The rule above says nothing about the order within a row, so some rows are spelled out.
  // Opposite configurations use the same edges with the order turned: 1 has 0, 8, 3 and 254 has 0,
  // 3, 8.
  const std::map<unsigned int, std::vector<int>> rows = {
    { 1, { 0, 8, 3 } }, { 2, { 0, 1, 9 } }, { 3, { 1, 8, 3, 9, 8, 1 } }, { 4, { 1, 2, 10 } },
    { 5, { 0, 8, 3, 1, 2, 10 } }, { 8, { 3, 11, 2 } }, { 128, { 7, 6, 11 } }, { 253, { 0, 9, 1 } },
    { 254, { 0, 3, 8 } }, { 0, {} }, { 255, {} },
  };
  for (const auto& r : rows) {
    std::vector<int> row;
    for (unsigned int k = 0; marching_cubes_triangles[r.first][k] >= 0; ++k)
      row.push_back(marching_cubes_triangles[r.first][k]);
    EXPECT_EQ(row, r.second) << r.first;
  }
}

TEST(Isosurface3d, CornerCellAndSharedVertices) {
  Prims prims;
  // Only corner 0 is below the isovalue, which is configuration 1: a single triangle across that
  // corner.
  Kelm<float> cube(2, 2, 2, 1, 1.0f);
  cube(0, 0, 0) = 0;
  Kelm<float> v = cube.get_isosurface3d(prims, 0.5f, -100, -100, -100);
  ASSERT_EQ(v.width, 3U);
  // Vertices are made in the order of their edges: 0 along x, 3 along y, 8 along z.
  EXPECT_EQ(vertex(v, 0), (std::vector<float>{ 0.5f, 0, 0 }));
  EXPECT_EQ(vertex(v, 1), (std::vector<float>{ 0, 0.5f, 0 }));
  EXPECT_EQ(vertex(v, 2), (std::vector<float>{ 0, 0, 0.5f }));
  ASSERT_EQ(prims.width, 1U);
  // The table lists edges 0, 8, 3, but the triangle comes out as edges 0, 3, 8, with the last two
  // swapped. That order gives the normal (0.25, 0.25, 0.25), pointing away from the low corner.
  EXPECT_EQ(prim(prims, 0), (std::vector<unsigned int>{ 0, 1, 2 }));
  // The formula path over the same voxels gives the same object.
  Prims fprims;
  const kelm_library::pixel_functor3d f(cube);
  // Two samples per axis over a box from 0 to 1 fall exactly on the voxels, so the results can be
  // compared bit for bit.
  const Kelm<float> fv = Kelm<float>::isosurface3d(fprims, f, 0.5f, 0, 0, 0, 1, 1, 1, 2, 2, 2);
  EXPECT_TRUE(kelm_test::same_bits(kelm_test::values_of(fv), kelm_test::values_of(v)));
  // Nothing found, or a single slice: empty.
  EXPECT_TRUE(cube.get_isosurface3d(prims, 5, -100, -100, -100).is_empty());
  EXPECT_EQ(prims.width, 0U);
  // One slice has no cell in z.
  EXPECT_TRUE(Kelm<float>(4, 4, 1, 1, 0.0f).get_isosurface3d(prims, 0.5f, -100, -100, -100).is_empty());
  const Kelm<float> two(2, 2, 2, 2);
  // A record to be found again after the exception.
  prims = kelm_test::primitives({ { 0 } });
  try {
    two.get_isosurface3d(prims, 0, -100, -100, -100);
    FAIL();
  } catch (const KelmInstanceException& e) {
    EXPECT_EQ(std::string(e.what()), instance(two) + "get_isosurface3d(): Instance is not a scalar image.");
  }
  EXPECT_EQ(prims.width, 1U);  // left as it was
}

TEST(Isosurface3d, AListHoldingImagesGetsTheSameObjectAsANewOne) {
  Kelm<float> vol(9, 8, 7, 1);
  for (unsigned int z = 0; z < 7; ++z)
    for (unsigned int y = 0; y < 8; ++y)
      for (unsigned int x = 0; x < 9; ++x) vol(x, y, z) = std::abs(x - 4.1f) + std::abs(y - 3.6f) + std::abs(z - 3.2f);
  // Result of a call with an empty list, the standard for the reused lists below.
  Prims fresh;
  const Kelm<float> v = vol.get_isosurface3d(fresh, 2.5f, -100, -100, -100);
  // Ensures that the list of three records below is really shorter than what the surface needs.
  ASSERT_GT(fresh.width, 10U);
  // Records of other shapes, in a list longer than needed, then shorter.
  for (const unsigned int n : { fresh.width + 7, 3U }) {
    Prims reused = kelm_test::primitives({ { 9, 9 }, { 1, 2, 3 }, { 4, 5, 6, 7 } });
    while (reused.width < n) reused.insert(Kelm<unsigned int>(2, 2, 1, 1, 8U));
    // Old records may be reused or dropped, but neither their shapes nor their number may show in
    // the result.
    const Kelm<float> w = vol.get_isosurface3d(reused, 2.5f, -100, -100, -100);
    EXPECT_TRUE(kelm_test::same_bits(kelm_test::values_of(w), kelm_test::values_of(v)));
    ASSERT_EQ(reused.width, fresh.width);
    for (unsigned int i = 0; i < fresh.width; ++i) {
      // A record left in its former 2 x 2 shape would have the wrong width, even with the right
      // values.
      EXPECT_EQ(reused[i].width, 1U);
      EXPECT_EQ(reused[i].height, 3U);
      EXPECT_EQ(prim(reused, i), prim(fresh, i));
    }
  }
}

TEST(Isosurface3d, SphereVolumeGivesAClosedOutwardSurface) {
  // Distance to an off-grid centre: below the isovalue inside.
  Kelm<float> vol(12, 11, 13, 1);
  for (unsigned int z = 0; z < 13; ++z)
    for (unsigned int y = 0; y < 11; ++y)
      for (unsigned int x = 0; x < 12; ++x)
        vol(x, y, z) = std::sqrt((x - 5.3f) * (x - 5.3f) + (y - 5.1f) * (y - 5.1f) + (z - 6.2f) * (z - 6.2f));
  Prims prims;
  const Kelm<float> v = vol.get_isosurface3d(prims, 4.2f, -100, -100, -100);
  ASSERT_GT(prims.width, 100U);
  // Characteristic 2 is that of a single closed surface without handles.
  EXPECT_EQ(check_closed_mesh(v, prims), 2);
  // Outward normals: the enclosed volume is positive, near 4/3 pi r^3.
  const double volume = signed_volume(v, prims) / 6;
  // The exact ball has a volume of about 310. The tolerance allows for flat triangles between
  // interpolated points, and a mesh turned inside out would give a negative volume.
  EXPECT_NEAR(volume, 4.0 / 3 * M_PI * 4.2 * 4.2 * 4.2, 20.0);
  // Every crossed grid edge carries exactly one vertex (brute force).
  unsigned int crossed = 0;
  for (unsigned int z = 0; z < 13; ++z)
    for (unsigned int y = 0; y < 11; ++y)
      for (unsigned int x = 0; x < 12; ++x) {
        // Voxels are sorted by the same strict comparison in all three directions, and each edge
        // is counted from its lower end only.
        const bool in = vol(x, y, z) < 4.2f;
        if (x + 1 < 12 && in != (vol(x + 1, y, z) < 4.2f)) ++crossed;
        if (y + 1 < 11 && in != (vol(x, y + 1, z) < 4.2f)) ++crossed;
        if (z + 1 < 13 && in != (vol(x, y, z + 1) < 4.2f)) ++crossed;
      }
  EXPECT_EQ(v.width, crossed);
}

TEST(Isosurface3d, RandomVoxelsGiveClosedSurfaces) {
  // Random inside/outside voxels inside an outside border: every ambiguous
  // configuration comes up, and the mesh must still close.
  std::srand(7);
  for (unsigned int trial = 0; trial < 10; ++trial) {
    // Starts with all voxels outside. The loops below change only 1..6 on each axis, so the border
    // stays outside; an inside voxel there would leave the surface open.
    Kelm<float> vol(8, 8, 8, 1, 1.0f);
    for (unsigned int z = 1; z < 7; ++z)
      for (unsigned int y = 1; y < 7; ++y)
        for (unsigned int x = 1; x < 7; ++x) vol(x, y, z) = (std::rand() & 1) ? 0.0f : 1.0f;
    Prims prims;
    const Kelm<float> v = vol.get_isosurface3d(prims, 0.5f, -100, -100, -100);
    // The returned number is ignored, since random voxels may form several pieces or handles; only
    // closure and orientation are tested.
    check_closed_mesh(v, prims);
  }
}

// The midpoint search as first described: a scan of every vertex for one
// nearer than the half-edge length, the last found winning.
void brute_force_sphere(unsigned int s, std::vector<float>& xyz, std::vector<unsigned int>& tris) {
  // a * a + b * b is 1, so the 12 starting vertices lie on the unit sphere.
  const float b = 0.8506508107373089f, a = 0.5257311082596874f;
  xyz = { b, a, 0, -b, a, 0, -b, -a, 0, b, -a, 0, a, 0, b, a, 0, -b,
          -a, 0, -b, -a, 0, b, 0, b, a, 0, -b, a, 0, -b, -a, 0, b, -a };
  tris = { 4, 8, 7, 4, 7, 9, 5, 6, 11, 5, 10, 6, 0, 4, 3, 0, 3, 5, 2, 7, 1, 2, 1, 6,
           8, 0, 11, 8, 11, 1, 9, 10, 3, 9, 2, 10, 8, 4, 0, 11, 0, 5, 4, 9, 3, 5, 3, 10,
           7, 8, 1, 6, 1, 11, 7, 2, 9, 6, 10, 2 };
  // Neighbouring vertices such as (a, 0, b) and (-a, 0, b) are 2a apart, so a is half an edge.
  float h = a;
  for (unsigned int level = 0; level < s; ++level) {
    // Halved before the search, so the first level accepts a vertex within a / 2, about 0.26.
    h *= 0.5f;
    const float h2 = h * h;
    // Taken before the loop: the list grows while it is worked through, and the new triangles must
    // wait for the next level.
    const size_t L = tris.size() / 3;
    for (size_t t = 0; t < L; ++t) {
      // The list is a queue: the triangle at the front is split, removed, and its four parts go to
      // the end. The indices are copied because the removal shifts them.
      const unsigned int p[3] = { tris[0], tris[1], tris[2] };
      const unsigned int pairs[3][2] = { { p[0], p[1] }, { p[0], p[2] }, { p[1], p[2] } };
      unsigned int ind[3];
      for (unsigned int m = 0; m < 3; ++m) {
        const unsigned int u = pairs[m][0], w = pairs[m][1];
        float mx = (xyz[3 * u] + xyz[3 * w]) / 2, my = (xyz[3 * u + 1] + xyz[3 * w + 1]) / 2,
              mz = (xyz[3 * u + 2] + xyz[3 * w + 2]) / 2;
        // Pushes the midpoint of the straight edge out to the unit sphere.
        const float n = std::sqrt(mx * mx + my * my + mz * mz);
        mx /= n;
        my /= n;
        mz /= n;
        // Stays -1 until a vertex is near enough. The scan does not stop at the first hit, so the
        // highest index wins.
        int found = -1;
        for (size_t k = 0; k < xyz.size() / 3; ++k) {
          const float ex = xyz[3 * k] - mx, ey = xyz[3 * k + 1] - my, ez = xyz[3 * k + 2] - mz;
          if (ex * ex + ey * ey + ez * ez < h2) found = static_cast<int>(k);
        }
        if (found < 0) {
          // The number of vertices before the insertion is the index of the new one.
          found = static_cast<int>(xyz.size() / 3);
          xyz.insert(xyz.end(), { mx, my, mz });
        }
        ind[m] = static_cast<unsigned int>(found);
      }
      tris.erase(tris.begin(), tris.begin() + 3);
      // Three corner triangles and the middle one, in the parent's sense of rotation. 4, 8, 7 with
      // midpoints 12, 13, 14 becomes 4, 12, 13, then 12, 8, 14, then 13, 14, 7, then 13, 12, 14.
      tris.insert(tris.end(), { p[0], ind[0], ind[1], ind[0], p[1], ind[2], ind[1], ind[2], p[2], ind[1], ind[0],
                                ind[2] });
    }
  }
}

TEST(Sphere3d, CountsOrientationAndTheScan) {
  // Each level multiplies the triangles by four. A new vertex appears per edge: 12 + 30 = 42, then
  // 42 + 120 = 162.
  const unsigned int counts[4][2] = { { 12, 20 }, { 42, 80 }, { 162, 320 }, { 642, 1280 } };
  for (unsigned int s = 0; s < 4; ++s) {
    Prims prims;
    const Kelm<float> v = Kelm<float>::sphere3d(prims, 10, s);
    ASSERT_EQ(v.width, counts[s][0]);
    ASSERT_EQ(prims.width, counts[s][1]);
    EXPECT_EQ(check_closed_mesh(v, prims), 2);
    // Outward: (V1 - V0) x (V2 - V0) along the centroid, for every triangle.
    for (unsigned int l = 0; l < prims.width; ++l) {
      const unsigned int a = prims[l][0], b = prims[l][1], c = prims[l][2];
      const double ux = v(b, 0) - v(a, 0), uy = v(b, 1) - v(a, 1), uz = v(b, 2) - v(a, 2);
      const double wx = v(c, 0) - v(a, 0), wy = v(c, 1) - v(a, 1), wz = v(c, 2) - v(a, 2);
      const double nx = uy * wz - uz * wy, ny = uz * wx - ux * wz, nz = ux * wy - uy * wx;
      EXPECT_GT(nx * (v(a, 0) + v(b, 0) + v(c, 0)) + ny * (v(a, 1) + v(b, 1) + v(c, 1)) +
                    nz * (v(a, 2) + v(b, 2) + v(c, 2)),
                0) << l;
    }
    // The same vertices and triangles as the scan of every vertex.
    std::vector<float> xyz;
    std::vector<unsigned int> tris;
    brute_force_sphere(s, xyz, tris);
    // Must hold before the loops below, which index both results alike.
    ASSERT_EQ(xyz.size(), 3U * v.width);
    // Exact equality, so the reference has to compute in float and in the same way as the
    // generator; only the radius is applied afterwards.
    for (unsigned int i = 0; i < v.width; ++i)
      for (unsigned int k = 0; k < 3; ++k) EXPECT_EQ(v(i, k), xyz[3 * i + k] * 10) << i;
    for (unsigned int l = 0; l < prims.width; ++l)
      EXPECT_EQ(prim(prims, l), std::vector<unsigned int>(tris.begin() + 3 * l, tris.begin() + 3 * l + 3));
  }
  Prims prims;
  Kelm<float> v = Kelm<float>::sphere3d(prims, 2, 1);
  EXPECT_EQ(prim(prims, 0), (std::vector<unsigned int>{ 4, 12, 13 }));
  EXPECT_EQ(prim(prims, 1), (std::vector<unsigned int>{ 12, 8, 14 }));
  EXPECT_EQ(prim(prims, 2), (std::vector<unsigned int>{ 13, 14, 7 }));
  EXPECT_EQ(prim(prims, 3), (std::vector<unsigned int>{ 13, 12, 14 }));
  // Vertex 12: the unit midpoint of (a, 0, b) and (0, b, a), times 2.
  const double a = 0.5257311082596874, b = 0.8506508107373089, n = std::sqrt(a * a + b * b + (a + b) * (a + b)) / 2;
  // Worked in double here, hence a tolerance instead of equality.
  EXPECT_NEAR(v(12, 0), a / 2 / n * 2, 1e-6);
  EXPECT_NEAR(v(12, 1), b / 2 / n * 2, 1e-6);
  EXPECT_NEAR(v(12, 2), (a + b) / 2 / n * 2, 1e-6);
  // Radius 0: every vertex at the origin; a negative radius mirrors.
  v = Kelm<float>::sphere3d(prims, 0, 0);
  for (unsigned int k = 0; k < v.size(); ++k) EXPECT_EQ(v[k], 0);
  v = Kelm<float>::sphere3d(prims, -1, 0);
  // The -0.0f is there for the sign only; it compares equal to 0.
  EXPECT_EQ(vertex(v, 0), (std::vector<float>{ -0.8506508107373089f, -0.5257311082596874f, -0.0f }));
}

std::atomic<bool>* raised_flag() {
  // Static, since the caller keeps a pointer to it after the function has returned.
  static std::atomic<bool> flag(true);
  return &flag;
}

TEST(Generators, LongGeneratorsPollTheAbortFlag) {
  // From here on a generator that asks finds the flag raised. The expectations below do not end
  // the test when they fail, so the reset further down is still reached.
  kelm_library::kelm::set_abort_flag_reader(raised_flag);
  Prims prims;
  // All zeros: there is no surface to build, so the exception has to come from the walk over the
  // cells itself.
  const Kelm<float> vol(8, 8, 8, 1, 0.0f);
  Counting_field f;
  EXPECT_THROW(Kelm<float>::sphere3d(prims, 1, 3), kelm_library::KelmAbortException);
  EXPECT_THROW(vol.get_isosurface3d(prims, 0.5f, -100, -100, -100), kelm_library::KelmAbortException);
  EXPECT_THROW(Kelm<float>::isosurface3d(prims, f, 0.5f, 0, 0, 0, 1, 1, 1, 4, 4, 4), kelm_library::KelmAbortException);
  EXPECT_THROW(Kelm<float>::elevation3d(prims, f, 0, 0, 1, 1, 4, 4), kelm_library::KelmAbortException);
  EXPECT_THROW(Kelm<float>::isoline3d(prims, f, 0.5f, 0, 0, 1, 1, 4, 4), kelm_library::KelmAbortException);
  // Without this reset the sphere below, and later tests in the same process, would be aborted
  // too.
  kelm_library::kelm::set_abort_flag_reader(nullptr);
  EXPECT_EQ(Kelm<float>::sphere3d(prims, 1, 1).width, 42U);
}

TEST(AppendObject3d, IndicesShiftedAndErrors) {
  // Ten vertices, so the appended object's indices move up by 10.
  Kelm<float> v(10, 3, 1, 1, 1.0f);
  Prims prims = kelm_test::primitives({ { 0, 1 } });
  const Kelm<float> w(4, 3, 1, 1, 2.0f);
  // One record per case: 3 values are all vertex indices, 9 are three indices and six texture
  // coordinates, 5 are two indices and three other values, and 7 match no kind of primitive.
  const Prims wp = kelm_test::primitives(
      { { 0, 1, 2 }, { 1, 2, 3, 5, 6, 7, 8, 9, 10 }, { 3, 0, 7, 8, 9 }, { 2, 2, 2, 2, 2, 2, 2 } });
  v.append_object3d(prims, w, wp);
  ASSERT_EQ(v.width, 14U);
  EXPECT_EQ(v(13, 2), 2);
  ASSERT_EQ(prims.width, 5U);
  EXPECT_EQ(prim(prims, 0), (std::vector<unsigned int>{ 0, 1 }));
  EXPECT_EQ(prim(prims, 1), (std::vector<unsigned int>{ 10, 11, 12 }));
  // Only the first three values move; shifting the other six would damage the texture coordinates.
  EXPECT_EQ(prim(prims, 2), (std::vector<unsigned int>{ 11, 12, 13, 5, 6, 7, 8, 9, 10 }));
  // In a sphere record just the first two values are indices: 3 and 0 become 13 and 10.
  EXPECT_EQ(prim(prims, 3), (std::vector<unsigned int>{ 13, 10, 7, 8, 9 }));
  EXPECT_EQ(prim(prims, 4), (std::vector<unsigned int>{ 2, 2, 2, 2, 2, 2, 2 }));  // no kind: unchanged
  // Onto an empty object: a copy, indices as they were.
  Kelm<float> e;
  Prims ep;
  e.append_object3d(ep, w, wp);
  EXPECT_EQ(e.width, 4U);
  EXPECT_EQ(prim(ep, 1), (std::vector<unsigned int>{ 1, 2, 3, 5, 6, 7, 8, 9, 10 }));
  // The records must own their data, so that the new object does not depend on the list it was
  // copied from.
  EXPECT_FALSE(ep[0].is_shared);
  // An object without primitives changes nothing.
  v.append_object3d(prims, w, Prims());
  // Even the four vertices of w are left out when no primitive comes with them.
  EXPECT_EQ(v.width, 14U);
  const Kelm<float> bad(4, 2, 1, 1);
  try {
    v.append_object3d(prims, bad, wp);
    FAIL();
  } catch (const KelmInstanceException& e) {
    EXPECT_EQ(std::string(e.what()), instance(v) + "append_object3d(): Specified vertice image " +
                                         kelm_test::dims(bad) + " is not a set of 3d vertices.");
  }
  Kelm<float> flat(4, 2, 1, 1);
  try {
    flat.append_object3d(prims, w, wp);
    FAIL();
  } catch (const KelmInstanceException& e) {
    EXPECT_EQ(std::string(e.what()), instance(flat) + "append_object3d(): Instance is not a set of 3d vertices.");
  }
  // Both refused calls left the list as it was.
  EXPECT_EQ(prims.width, 5U);
}

}  // namespace
