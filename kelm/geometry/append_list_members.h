// Members of KelmList<T> for appending its images (declarations only;
// included inside the class body by kelm/core/list_family_members.h). Defined
// in kelm/geometry/append_impl.h.

  // The images joined along axis ('x', 'y', 'z', any other letter the
  // channels), each placed in the other axes by align (0 start, 1 end,
  // 0.5 centred); empty images take no room. The list is not changed.
  Kelm<T> get_append(char axis, float align = 0) const;
