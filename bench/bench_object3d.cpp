// 3D object benchmarks: the isosurface of a 128^3 volume (a sum of gaussian
// blobs) against VTK's marching cubes and flying edges on one thread, and
// the rendering of that isosurface and of a sphere of 6 subdivisions
// (Gouraud-shaded, depth-buffered, 1024x1024) against Mesa's off-screen
// OpenGL on one thread drawing the same triangles with smooth shading and
// depth test.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "kelm/core/list.h"

#ifdef KELM_BENCH_VTK
#include <vtkFlyingEdges3D.h>
#include <vtkFloatArray.h>
#include <vtkImageData.h>
#include <vtkMarchingCubes.h>
#include <vtkNew.h>
#include <vtkPointData.h>
#include <vtkPolyData.h>
#include <vtkSMPTools.h>
#endif
#ifdef KELM_BENCH_OSMESA
#include <GL/gl.h>
#include <GL/osmesa.h>
#endif

using kelm_library::Kelm;
using kelm_library::KelmList;

namespace {

// Builds one synthetic volume, extracts its isosurface with each library, and renders that surface
// and a sphere with each renderer. The volume and both meshes are function-local statics, made on
// first use and then shared, and they are requested before the timed loops so their construction
// is not measured. A mesh holds the same geometry twice, once as the lists the library draws and
// once as flat arrays for OpenGL. The "triangles" counters show whether competing cases handle
// comparable amounts of geometry.
const unsigned int n = 128;
const float isovalue = 0.5f;

// Eight gaussian blobs of different sizes, fixed.
const Kelm<float>& volume() {
  static const Kelm<float> vol = [] {
    Kelm<float> v(n, n, n, 1, 0.0f);
    // Each row is a centre x, y, z followed by the gaussian's standard deviation, all in voxels.
    const float blobs[8][4] = { { 40, 40, 40, 14 }, { 88, 44, 60, 18 }, { 64, 90, 70, 16 }, { 30, 96, 96, 12 },
                                { 96, 96, 30, 13 }, { 64, 64, 100, 15 }, { 100, 30, 100, 11 }, { 20, 64, 20, 10 } };
    for (unsigned int z = 0; z < n; ++z)
      for (unsigned int y = 0; y < n; ++y)
        for (unsigned int x = 0; x < n; ++x) {
          float s = 0;
          for (const auto& b : blobs) {
            const float dx = x - b[0], dy = y - b[1], dz = z - b[2];
            // A blob is 1 at its centre and falls to 0.5 at about 1.18 standard deviations, so the
            // first one (14) alone would give a surface of radius 16.5 at the isovalue.
            // Overlapping tails add up and push the surface outwards.
            s += std::exp(-(dx * dx + dy * dy + dz * dz) / (2 * b[3] * b[3]));
          }
          v(x, y, z) = s;
        }
    return v;
  }();
  return vol;
}

void isosurface_kelm(benchmark::State& state) {
  const Kelm<float>& vol = volume();
  // Declared outside the loop, so later passes write into a list that already holds the previous
  // result; the new-list case below measures the other situation.
  KelmList<unsigned int> primitives;
  for (auto _ : state) {
    // The three -100 sizes are percentages: the surface is sampled on the volume's own grid, the
    // one the VTK filters also work on.
    Kelm<float> v = vol.get_isosurface3d(primitives, isovalue, -100, -100, -100);
    benchmark::DoNotOptimize(v.data);
  }
  state.counters["triangles"] = primitives.width;
}
BENCHMARK(isosurface_kelm)->Name("isosurface_128/kelm")->Unit(benchmark::kMillisecond);

// The same extraction into a new list each time (one-shot use: every
// triangle's record is allocated, and the old list freed).
void isosurface_kelm_new_list(benchmark::State& state) {
  const Kelm<float>& vol = volume();
  for (auto _ : state) {
    KelmList<unsigned int> primitives;
    Kelm<float> v = vol.get_isosurface3d(primitives, isovalue, -100, -100, -100);
    benchmark::DoNotOptimize(v.data);
    benchmark::DoNotOptimize(primitives.data);
  }
}
BENCHMARK(isosurface_kelm_new_list)->Name("isosurface_128_new_list/kelm")->Unit(benchmark::kMillisecond);

// An object drawn by both renderers: vertices, triangles, per-vertex normals
// (for OpenGL's lighting), placed to fill a 1024x1024 image.
struct Mesh {
  Kelm<float> vertices;
  KelmList<unsigned int> primitives;
  KelmList<unsigned char> colors;
  std::vector<float> xyz, normals;
  std::vector<unsigned int> indices;
};

// The vertices arrive by value, so scaling them leaves the caller's copy alone. One scale and one
// shift serve all three axes, which keeps the shape undistorted.
Mesh make_mesh(Kelm<float> vertices, KelmList<unsigned int>& primitives, float scale, float shift) {
  Mesh m;
  for (float& v : vertices) v = v * scale + shift;
  m.vertices = vertices;
  m.primitives = primitives;
  const unsigned int N = vertices.width, P = primitives.width;
  m.colors.assign(P);
  for (unsigned int l = 0; l < P; ++l) {
    m.colors[l].assign(1, 1, 1, 3);
    m.colors[l][0] = 200;
    m.colors[l][1] = 160;
    m.colors[l][2] = 120;
  }
  m.xyz.resize(3 * N);
  m.normals.assign(3 * N, 0.0f);
  // Vertices are stored with the point index along x and the coordinate along y; OpenGL wants x,
  // y, z of each point side by side.
  for (unsigned int i = 0; i < N; ++i)
    for (unsigned int k = 0; k < 3; ++k) m.xyz[3 * i + k] = vertices(i, k);
  for (unsigned int l = 0; l < P; ++l) {
    const unsigned int a = primitives[l][0], b = primitives[l][1], c = primitives[l][2];
    m.indices.insert(m.indices.end(), { a, b, c });
    // These pointers stay valid because xyz got its full size beforehand; only indices grows in
    // this loop.
    const float* A = &m.xyz[3 * a];
    const float *B = &m.xyz[3 * b], *C = &m.xyz[3 * c];
    const float u[3] = { B[0] - A[0], B[1] - A[1], B[2] - A[2] }, w[3] = { C[0] - A[0], C[1] - A[1], C[2] - A[2] };
    // The cross product of two edges is perpendicular to the triangle and twice its area long:
    // edges (1,0,0) and (0,1,0) give (0,0,1). Summed unnormalised at each corner, larger triangles
    // weigh more in the shared vertex normal, and GL_NORMALIZE brings the sums to unit length when
    // drawing.
    const float nrm[3] = { u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2], u[0] * w[1] - u[1] * w[0] };
    for (const unsigned int v : { a, b, c })
      for (unsigned int k = 0; k < 3; ++k) m.normals[3 * v + k] += nrm[k];
  }
  return m;
}

const Mesh& isosurface_mesh() {
  static const Mesh m = [] {
    KelmList<unsigned int> primitives;
    Kelm<float> v = volume().get_isosurface3d(primitives, isovalue, -100, -100, -100);
    // Maps grid coordinates 0 to 127 onto 32 to 984.5, inside the 1024-pixel image.
    return make_mesh(v, primitives, 7.5f, 32);
  }();
  return m;
}

const Mesh& sphere_mesh() {
  static const Mesh m = [] {
    KelmList<unsigned int> primitives;
    Kelm<float> v = Kelm<float>::sphere3d(primitives, 480, 6);
    // The radius of 480 around the shifted centre 512 spans 32 to 992, leaving a 32-pixel margin.
    return make_mesh(v, primitives, 1, 512);
  }();
  return m;
}

void render_kelm(benchmark::State& state, const Mesh& m) {
  Kelm<float> img(1024, 1024, 1, 3), zbuffer(1024, 1024, 1, 1);
  const KelmList<float> opacities;
  for (auto _ : state) {
    // Image and depth buffer are cleared inside the timed loop, as glClear() is in the OpenGL
    // case. Depths left from the previous pass would otherwise affect which pixels get drawn.
    std::fill(img.data, img.data + img.size(), 0.0f);
    std::fill(zbuffer.data, zbuffer.data + zbuffer.size(), 0.0f);
    // The light sits at z = -5e8, so far from coordinates below 1024 that its rays are practically
    // parallel, like the directional light of the OpenGL case.
    img._draw_object3d(nullptr, zbuffer, 0, 0, 0, m.vertices, m.primitives, m.colors, opacities, 4, true, 0, 0, 0,
                       -5e8f, 0.15f, 0.8f, 1);
    benchmark::DoNotOptimize(img.data);
  }
  state.counters["triangles"] = m.primitives.width;
}
void render_isosurface_kelm(benchmark::State& state) { render_kelm(state, isosurface_mesh()); }
void render_sphere_kelm(benchmark::State& state) { render_kelm(state, sphere_mesh()); }
BENCHMARK(render_isosurface_kelm)->Name("render_isosurface_1024/kelm")->Unit(benchmark::kMillisecond);
BENCHMARK(render_sphere_kelm)->Name("render_sphere6_1024/kelm")->Unit(benchmark::kMillisecond);

void sphere_kelm(benchmark::State& state) {
  KelmList<unsigned int> primitives;
  for (auto _ : state) {
    Kelm<float> v = Kelm<float>::sphere3d(primitives, 480, 6);
    benchmark::DoNotOptimize(v.data);
  }
}
BENCHMARK(sphere_kelm)->Name("sphere3d_6_subdivisions/kelm")->Unit(benchmark::kMillisecond);

#ifdef KELM_BENCH_VTK
// Converts the shared volume once; the flag makes later calls return the filled image, so both
// filters read the same data.
vtkNew<vtkImageData>& vtk_volume() {
  static vtkNew<vtkImageData> image;
  static bool is_made = false;
  if (!is_made) {
    const Kelm<float>& vol = volume();
    image->SetDimensions(n, n, n);
    // The array must have its full size before the loop, since SetValue() does not allocate. The
    // point data keeps its own reference, so the array survives the end of this scope.
    vtkNew<vtkFloatArray> scalars;
    scalars->SetNumberOfTuples(static_cast<vtkIdType>(vol.size()));
    // A straight copy is enough because both sides store x fastest, then y, then z.
    for (vtkIdType k = 0; k < static_cast<vtkIdType>(vol.size()); ++k) scalars->SetValue(k, vol.data[k]);
    image->GetPointData()->SetScalars(scalars);
    is_made = true;
  }
  return image;
}

template<typename Filter> void isosurface_vtk(benchmark::State& state) {
  vtkSMPTools::Initialize(1);
  vtkNew<vtkImageData>& image = vtk_volume();
  vtkIdType triangles = 0;
  for (auto _ : state) {
    // A VTK filter skips execution when neither its input nor its settings changed, so a filter
    // kept across passes would do the work only once.
    vtkNew<Filter> filter;
    filter->SetInputData(image);
    filter->SetValue(0, isovalue);
    // Normals, gradients and scalars are switched off so that only points and triangles are
    // produced, as in the library's own extraction.
    filter->ComputeNormalsOff();
    filter->ComputeGradientsOff();
    filter->ComputeScalarsOff();
    filter->Update();
    triangles = filter->GetOutput()->GetNumberOfCells();
  }
  state.counters["triangles"] = static_cast<double>(triangles);
}
BENCHMARK_TEMPLATE(isosurface_vtk, vtkMarchingCubes)->Name("isosurface_128/vtk_marching_cubes")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(isosurface_vtk, vtkFlyingEdges3D)->Name("isosurface_128/vtk_flying_edges")
    ->Unit(benchmark::kMillisecond);
#endif

#ifdef KELM_BENCH_OSMESA
// One software-rendering thread: set before the first context.
const int one_thread = setenv("LP_NUM_THREADS", "0", 1);

void render_osmesa(benchmark::State& state, const Mesh& m) {
  (void)one_thread;
  const int W = 1024, H = 1024;
  std::vector<unsigned char> buffer(static_cast<size_t>(W) * H * 4);
  // Asks for 24 depth bits, which the depth test needs, and no stencil or accumulation buffer.
  OSMesaContext ctx = OSMesaCreateContextExt(OSMESA_RGBA, 24, 0, 0, nullptr);
  if (!ctx || !OSMesaMakeCurrent(ctx, buffer.data(), GL_UNSIGNED_BYTE, W, H)) {
    state.SkipWithError("no OSMesa context");
    return;
  }
  glViewport(0, 0, W, H);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  // One unit is one pixel and y = 0 is the top row, so the mesh coordinates are used unchanged.
  // The depth range of 4096 either way keeps the meshes from being clipped.
  glOrtho(0, W, H, 0, -4096, 4096);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glEnable(GL_DEPTH_TEST);
  glShadeModel(GL_SMOOTH);
  glEnable(GL_LIGHTING);
  glEnable(GL_LIGHT0);
  glEnable(GL_NORMALIZE);
  glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, GL_TRUE);
  // A fourth component of 0 makes this a direction instead of a position. OpenGL transforms it by
  // the current modelview matrix, so it is set while that is the identity.
  const GLfloat light[4] = { 0, 0, -1, 0 };
  glLightfv(GL_LIGHT0, GL_POSITION, light);
  const GLfloat colour[4] = { 200 / 255.0f, 160 / 255.0f, 120 / 255.0f, 1 };
  glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE, colour);
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_NORMAL_ARRAY);
  // OpenGL keeps only the pointers and reads the arrays at draw time, so the mesh must stay alive
  // and unchanged through the loop.
  glVertexPointer(3, GL_FLOAT, 0, m.xyz.data());
  glNormalPointer(GL_FLOAT, 0, m.normals.data());
  for (auto _ : state) {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(m.indices.size()), GL_UNSIGNED_INT, m.indices.data());
    // Waits until drawing is complete; otherwise a pass could end with rendering still pending.
    glFinish();
    benchmark::DoNotOptimize(buffer.data());
  }
  state.counters["triangles"] = static_cast<double>(m.indices.size() / 3);
  // The context goes before the pixel buffer it draws into, which is freed when the function
  // returns.
  OSMesaDestroyContext(ctx);
}
void render_isosurface_osmesa(benchmark::State& state) { render_osmesa(state, isosurface_mesh()); }
void render_sphere_osmesa(benchmark::State& state) { render_osmesa(state, sphere_mesh()); }
BENCHMARK(render_isosurface_osmesa)->Name("render_isosurface_1024/osmesa")->Unit(benchmark::kMillisecond);
BENCHMARK(render_sphere_osmesa)->Name("render_sphere6_1024/osmesa")->Unit(benchmark::kMillisecond);
#endif

}  // namespace
