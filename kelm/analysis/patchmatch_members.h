// Members of Kelm<T> (declarations only; included inside the class body by
// kelm/core/image_family_members.h).
// PatchMatch correspondence maps between two images. Defined in
// kelm/analysis/patchmatch_impl.h; instances for float.

  //--- PatchMatch -----------------------------------------------------------
  // For every position of this image (the target) the position of the patch
  // image (the source, same spectrum) whose pw x ph x pd patch is the most
  // similar, by the sum of squared differences over all channels. A patch
  // covers p/2 positions before its position and p - 1 - p/2 after it, and
  // is shifted to stay inside the target near its borders; the source
  // patch keeps the same in-patch offset and always lies wholly inside the
  // source. Randomised search: an initial map (from channels 0 .. N - 1 of
  // the guide, truncated and clamped, or drawn from the library generator),
  // then nb_iterations scans alternately forward and backward, each pixel
  // trying its scanned neighbours' shifted matches and nb_randoms random
  // candidates in a shrinking window. Positions scoring 1e-5 or less are not
  // revisited; a guide channel N that is not 0 freezes its positions.
  //
  // Core: the map holds u, v (and w when the source has depth > 1, N = 3)
  // as absolute source positions, W x H x D x N. An empty guide means a
  // random start. With is_matching_score the patch distances of the final
  // map are moved into matching_score (W x H x D x 1), which is otherwise
  // left alone. An empty instance gives an empty map. The abort flag is
  // tested at every position (large patches make each one long).
  Kelm<int> get_patchmatch(const Kelm<T>& patch_image, unsigned int patch_width, unsigned int patch_height,
                           unsigned int patch_depth, unsigned int nb_iterations, unsigned int nb_randoms,
                           const Kelm<T>& guide, bool is_matching_score, Kelm<T>& matching_score) const;
  // Float form: the map as float values; with is_matching_score the score
  // follows the coordinates as one more channel (u, v, score or u, v, w,
  // score).
  Kelm<T> get_patchmatch(const Kelm<T>& patch_image, unsigned int patch_width, unsigned int patch_height,
                         unsigned int patch_depth, unsigned int nb_iterations, unsigned int nb_randoms,
                         bool is_matching_score, const Kelm<T>& guide = Kelm<T>::const_empty()) const;
  // In-place twin of the float form.
  Kelm<T>& patchmatch(const Kelm<T>& patch_image, unsigned int patch_width, unsigned int patch_height,
                      unsigned int patch_depth, unsigned int nb_iterations, unsigned int nb_randoms,
                      bool is_matching_score, const Kelm<T>& guide = Kelm<T>::const_empty());
  // Sum of squared differences between the pw x ph x pd patch of target
  // starting at (x1, y1, z1) and that of source starting at (x2, y2, z2),
  // channel by channel, then slice, row and column. Once a completed row
  // leaves the running sum above bound, bound is returned. Both patches
  // must lie inside their images (target.spectrum channels are read from
  // both); with no channel or a patch size of 0 the distance is 0.
  static float _patch_ssd(const Kelm<T>& target, const Kelm<T>& source, unsigned int patch_width,
                          unsigned int patch_height, unsigned int patch_depth, unsigned int x1, unsigned int y1,
                          unsigned int z1, unsigned int x2, unsigned int y2, unsigned int z2, float bound);
