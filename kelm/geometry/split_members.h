// Members of Kelm<T> for splitting (declarations only; included inside the
// class body by kelm/core/image_family_members.h). Defined in
// kelm/geometry/split_impl.h.

  // Pieces along axis ('x', 'y', 'z', 'c'): nb > 0 parts of near-equal
  // lengths, nb < 0 blocks of -nb positions, nb = 0 runs of equal values of
  // the first line (any other letter: runs of the flat buffer, as columns).
  KelmList<T> get_split(char axis, int nb = -1) const;
  // Pieces cut wherever the values of 'values' (in buffer order) occur as
  // one or more whole repetitions in a row: along axis, decided by the line
  // through the origin, or, for any other letter, in the flat buffer (pieces
  // as columns). keep_values keeps each separator as a piece of its own. An
  // empty sequence is refused.
  template<typename t>
  KelmList<T> get_split(const Kelm<t>& values, char axis = 0, bool keep_values = true) const;
