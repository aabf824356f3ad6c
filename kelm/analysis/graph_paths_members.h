// Members of Kelm<T> (declarations only; included inside the class body by
// kelm/core/image_family_members.h).
// Shortest paths in a weighted directed graph given as an adjacency matrix.
// Defined in kelm/analysis/graph_paths_impl.h; instances for float.

  //--- Graph shortest paths -------------------------------------------------
  // This image is the adjacency matrix of N nodes (N x N x 1 x 1): the value
  // at (x = v, y = u) weighs the edge u -> v; a weight not below FLT_MAX
  // (FLT_MAX, +inf, NaN) is no edge and the diagonal is never read. Returns
  // the 1 x N column of the shortest distances from starting_node (FLT_MAX
  // where no path leads), settling nodes until ending_node is settled (a
  // number that is no node settles them all). previous_node becomes 1 x N:
  // the node through which each distance was found, the start itself at the
  // start and -1 where none was.
  Kelm<T> get_dijkstra(unsigned int starting_node, unsigned int ending_node, Kelm<T>& previous_node) const;
  // The same with the distance column moved into this image.
  Kelm<T>& dijkstra(unsigned int starting_node, unsigned int ending_node, Kelm<T>& previous_node);
  // The algorithm on the first nb_nodes x nb_nodes weights of matrix (weight
  // u -> v at v + u * nb_nodes). previous_node may be the matrix itself.
  static Kelm<T> dijkstra(const Kelm<T>& matrix, unsigned int nb_nodes, unsigned int starting_node,
                          unsigned int ending_node, Kelm<T>& previous_node);
