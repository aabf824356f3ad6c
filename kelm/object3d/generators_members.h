// Members of Kelm<T> that generate 3D objects: elevation surfaces, isolines,
// isosurfaces, spheres and appended objects (declarations only; included
// inside the class body by kelm/core/image_family_members.h). Defined in
// kelm/object3d/generators_impl.h; instances for float. Each returns the
// vertex image and refills the primitive list (and colours) it is given.
// tfunc is a field function, an object called as f(x, y) or f(x, y, z)
// returning a float.

  // The surface of this image over an elevation map of the same size, one
  // coloured quadrangle per cell.
  Kelm<T> get_elevation3d(KelmList<unsigned int>& primitives, KelmList<float>& colors,
                          const Kelm<float>& elevation) const;
  // The surface of func over (x0,y0)-(x1,y1) sampled size_x x size_y times (a
  // negative size: a percentage of the extent).
  template<typename tfunc>
  static Kelm<T> elevation3d(KelmList<unsigned int>& primitives, const tfunc& func, float x0, float y0, float x1,
                             float y1, int size_x, int size_y);
  // The isolines of this one-channel image at isovalue, as segments.
  Kelm<T> get_isoline3d(KelmList<unsigned int>& primitives, float isovalue, int size_x, int size_y) const;
  template<typename tfunc>
  static Kelm<T> isoline3d(KelmList<unsigned int>& primitives, const tfunc& func, float isovalue, float x0,
                           float y0, float x1, float y1, int size_x, int size_y);
  // The isosurface of this one-channel volume at isovalue, as triangles.
  Kelm<T> get_isosurface3d(KelmList<unsigned int>& primitives, float isovalue, int size_x, int size_y,
                           int size_z) const;
  template<typename tfunc>
  static Kelm<T> isosurface3d(KelmList<unsigned int>& primitives, const tfunc& func, float isovalue, float x0,
                              float y0, float z0, float x1, float y1, float z1, int size_x, int size_y, int size_z);
  // A sphere of the given radius from a subdivided icosahedron.
  static Kelm<T> sphere3d(KelmList<unsigned int>& primitives, float radius, unsigned int subdivisions);
  // Appends the object (obj_vertices, obj_primitives) to this vertex image and
  // primitives, in place.
  Kelm<T>& append_object3d(KelmList<unsigned int>& primitives, const Kelm<float>& obj_vertices,
                           const KelmList<unsigned int>& obj_primitives);
