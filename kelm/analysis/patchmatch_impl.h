// PatchMatch members of Kelm<float>: the randomised search of a dense patch
// correspondence map (initial map, propagation from scanned neighbours,
// random search in a shrinking window) and the bounded patch distance.
// Included only by instantiation units.
#pragma once

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <limits>
#include <vector>

#include "kelm/core/abort.h"
#include "kelm/core/image.h"
#include "kelm/core/random.h"

namespace kelm_library {

namespace kelm {
namespace patchmatch_detail {

// Offset of position x inside its own patch of size p on an axis of size n
// (p <= n): the patch covers p/2 positions before x and p - 1 - p/2 after
// it, shifted to start at 0 or end at n - 1 rather than leave the axis.
inline long long in_patch_offset(long long x, long long n, long long p) {
  // For p = 4 the patch covers two positions before x and one after; with n = 10, x = 5 gives 2
  // (patch 3 to 6), x = 0 gives 0 (patch 0 to 3) and x = 9 gives 9 + 4 - 10 = 3 (patch 6 to 9).
  const long long before = p / 2, after = p - 1 - before;
  if (x <= before) return x;
  if (x >= n - after) return x + p - n;
  return before;
}

// The in-patch offsets of every position of an axis.
inline std::vector<long long> in_patch_offsets(unsigned int n, unsigned int p) {
  // An offset depends on one coordinate alone, so a table per axis spares the search from working
  // it out again for each candidate.
  std::vector<long long> offsets(n);
  for (unsigned int x = 0; x < n; ++x) offsets[x] = in_patch_offset(x, n, p);
  return offsets;
}

// floor((hi - lo) * r / 16777215 + lo + 0.5) for the next generator value r,
// then kept inside [first, last] (it is there already unless hi or lo lost
// precision as single-precision values of huge coordinates).
inline long long draw_between(double lo, double hi, long long first, long long last) {
  // With lo = 2 and hi = 6, a ratio of 0 gives 2, 0.5 gives floor(4.5) = 4 and 1 gives 6. The two
  // end values each own half the share of ratios that an inner value has.
  const double r = _rand(0, false) / 16777215.0;
  const double v = std::floor((hi - lo) * r + lo + 0.5);
  // Written as a negated comparison so that a NaN also ends here, before the conversion to an
  // integer, which is undefined for NaN.
  if (!(v >= static_cast<double>(first))) return first;
  if (v > static_cast<double>(last)) return last;
  return static_cast<long long>(v);
}

}  // namespace patchmatch_detail
}  // namespace kelm

// Sums the squared differences of two blocks given by their lowest corners, (x1, y1, z1) in target
// and (x2, y2, z2) in source. Nothing is checked against the image sizes, so the caller must pass
// corners whose whole block fits. The result is exact up to bound; a larger sum comes back as
// bound itself.
template<typename T>
float Kelm<T>::_patch_ssd(const Kelm<T>& target, const Kelm<T>& source, const unsigned int patch_width,
                          const unsigned int patch_height, const unsigned int patch_depth, const unsigned int x1,
                          const unsigned int y1, const unsigned int z1, const unsigned int x2, const unsigned int y2,
                          const unsigned int z2, const float bound) {
  if (target.spectrum < 1 || !patch_width || !patch_height || !patch_depth) return 0;
  // The first factor is a std::size_t, so the products that follow are not cut to 32 bits on large
  // images.
  const std::size_t tw = target.width, twh = tw * target.height, twhd = twh * target.depth;
  const std::size_t sw = source.width, swh = sw * source.height, swhd = swh * source.depth;
  float ssd = 0;
  for (unsigned int c = 0; c < target.spectrum; ++c) {
    // Channels lie one after another, and each image is walked with its own strides. The channel
    // count is the target's, so the source needs at least as many; get_patchmatch() checks that
    // they are equal.
    const T* const t0 = target.data + c * twhd + x1 + tw * y1 + twh * z1;
    const T* const s0 = source.data + c * swhd + x2 + sw * y2 + swh * z2;
    for (unsigned int k = 0; k < patch_depth; ++k)
      for (unsigned int j = 0; j < patch_height; ++j) {
        const T* const pt = t0 + k * twh + j * tw;
        const T* const ps = s0 + k * swh + j * sw;
        for (unsigned int i = 0; i < patch_width; ++i) {
          const float d = static_cast<float>(pt[i]) - static_cast<float>(ps[i]);
          ssd += d * d;
        }
        // Tested once per row, which keeps the inner loop free of branches. With bound 10 and row
        // sums 6 and 7, the total 13 returns 10, which the caller's strict d < s then rejects. An
        // infinite bound never stops the sum.
        if (ssd > bound) return bound;
      }
  }
  return ssd;
}

// Positions in the map are absolute coordinates in patch_image, one channel per axis. The map and
// S are updated together, so S holds the distance of the match stored at the same position, and
// each match stays in the range where its whole patch lies inside patch_image.
template<typename T>
Kelm<int> Kelm<T>::get_patchmatch(const Kelm<T>& patch_image, const unsigned int patch_width,
                                  const unsigned int patch_height, const unsigned int patch_depth,
                                  const unsigned int nb_iterations, const unsigned int nb_randoms,
                                  const Kelm<T>& guide, const bool is_matching_score,
                                  Kelm<T>& matching_score) const {
  // An empty instance returns before the arguments are checked, and matching_score is left as it
  // was.
  if (is_empty()) return Kelm<int>();
  const Kelm<T>& P = patch_image;
  if (P.spectrum != spectrum)
    throw KelmArgumentException(KELM_INSTANCE "patchmatch(): Instance image and specified patch image "
                                "(%u,%u,%u,%u,%p) have different spectrums.",
                                KELM_INSTANCE_ARGS, P.width, P.height, P.depth, P.spectrum,
                                static_cast<const void*>(P.data));
  // Both size checks are needed: in_patch_offset() requires p <= n, and a patch larger than the
  // source would make the spans below negative and the ranges of matches empty.
  if (width < patch_width || height < patch_height || depth < patch_depth)
    throw KelmArgumentException(KELM_INSTANCE "patchmatch(): Specified patch size %ux%ux%u is bigger than the "
                                "dimensions of the instance image.",
                                KELM_INSTANCE_ARGS, patch_width, patch_height, patch_depth);
  if (P.width < patch_width || P.height < patch_height || P.depth < patch_depth)
    throw KelmArgumentException(KELM_INSTANCE "patchmatch(): Specified patch size %ux%ux%u is bigger than the "
                                "dimensions of the patch image image (%u,%u,%u,%u,%p).",
                                KELM_INSTANCE_ARGS, patch_width, patch_height, patch_depth, P.width, P.height,
                                P.depth, P.spectrum, static_cast<const void*>(P.data));
  // The number of coordinates follows the source, not the instance: a volume matched against a
  // flat patch image still gets two channels.
  const unsigned int N = P.depth > 1 ? 3 : 2;
  const bool has_guide = !guide.is_empty();
  if (has_guide && (guide.width != width || guide.height != height || guide.depth != depth || guide.spectrum < N))
    throw KelmArgumentException(KELM_INSTANCE "patchmatch(): Specified guide (%u,%u,%u,%u,%p) has invalid "
                                "dimensions considering instance and patch image image (%u,%u,%u,%u,%p).",
                                KELM_INSTANCE_ARGS, guide.width, guide.height, guide.depth, guide.spectrum,
                                static_cast<const void*>(guide.data), P.width, P.height, P.depth, P.spectrum,
                                static_cast<const void*>(P.data));
  using kelm::patchmatch_detail::draw_between;
  // is_3d is true when either image has depth and decides how many draws are made; has_w is true
  // only when the source has depth and decides whether a third coordinate is stored.
  const bool is_3d = depth > 1 || P.depth > 1, has_w = N == 3;
  // Large patches make every position long: the flag is read at each one.
  const std::atomic<bool>& abort_flag = kelm::abort_flag();

  Kelm<int> map(width, height, depth, N);
  Kelm<T> score(width, height, depth, 1);
  const std::size_t whd = static_cast<std::size_t>(width) * height * depth;
  int* const U = map.data;
  int* const V = U + whd;
  int* const Wz = has_w ? V + whd : nullptr;
  // The plain float pointer ties this member to T = float, as score is a Kelm<T>.
  float* const S = score.data;
  // The guide's channel N, when it has one: positions where it is not 0
  // (NaN included) keep their initial match.
  const T* const frozen = has_guide && guide.spectrum > N ? guide.data + N * whd : nullptr;

  // In-patch offsets per coordinate; a match of (x, y, z) lies in
  // [cx, cx + PW - pw] x [cy, cy + PH - ph] x [cz, cz + PD - pd] (z: 0 for a
  // flat source).
  const std::vector<long long> cx = kelm::patchmatch_detail::in_patch_offsets(width, patch_width),
                               cy = kelm::patchmatch_detail::in_patch_offsets(height, patch_height),
                               cz = kelm::patchmatch_detail::in_patch_offsets(depth, patch_depth);
  // With a source 100 wide, an instance 50 wide and patches of 7, span_x is 93: x = 0 may match 0
  // to 93, x = 25 (offset 3) 3 to 96, and x = 49 (offset 6) 6 to 99.
  const long long span_x = static_cast<long long>(P.width) - patch_width,
                  span_y = static_cast<long long>(P.height) - patch_height,
                  span_z = has_w ? static_cast<long long>(P.depth) - patch_depth : 0;
  auto w_low = [&](unsigned int z) { return has_w ? cz[z] : 0LL; };
  // The same in-patch offsets are taken from the position and from its match, which turns both
  // into block corners. The match must lie in its range, or the subtraction would go below zero
  // and wrap in the unsigned cast.
  auto distance = [&](unsigned int x, unsigned int y, unsigned int z, long long u, long long v, long long w,
                      float bound) {
    const long long ox = cx[x], oy = cy[y], oz = cz[z], owz = has_w ? oz : 0;
    return _patch_ssd(*this, P, patch_width, patch_height, patch_depth, static_cast<unsigned int>(x - ox),
                      static_cast<unsigned int>(y - oy), static_cast<unsigned int>(z - oz),
                      static_cast<unsigned int>(u - ox), static_cast<unsigned int>(v - oy),
                      static_cast<unsigned int>(w - owz), bound);
  };
  // The first score has nothing to compare with, so it must be the full sum and not one cut short.
  const float unbounded = std::numeric_limits<float>::infinity();

  // Initial map: the guide's positions, truncated and clamped, or random
  // positions (two draws per position in 2D, three in 3D).
  for (unsigned int z = 0; z < depth; ++z)
    for (unsigned int y = 0; y < height; ++y)
      for (unsigned int x = 0; x < width; ++x) {
        // Leaving here drops the local map and score; matching_score is assigned only at the very
        // end, so an abort does not alter it.
        if (abort_flag.load(std::memory_order_relaxed)) throw KelmAbortException();
        const std::size_t p = x + static_cast<std::size_t>(width) * (y + static_cast<std::size_t>(height) * z);
        const long long ulo = cx[x], uhi = ulo + span_x, vlo = cy[y], vhi = vlo + span_y, wlo = w_low(z),
                        whi = wlo + span_z;
        long long u, v, w = 0;
        if (has_guide) {
          // A guide value of 120.7 with a range of 3 to 96 becomes 120, then 96, so a guide that
          // points too far still starts from a patch inside the source.
          auto clamped = [](float value, long long lo, long long hi) {
            long long t = kelm::cast<int>(value);
            t = std::max(t, lo);
            return std::min(t, hi);
          };
          u = clamped(guide.data[p], ulo, uhi);
          v = clamped(guide.data[p + whd], vlo, vhi);
          if (has_w) w = clamped(guide.data[p + 2 * whd], wlo, whi);
        } else {
          u = draw_between(static_cast<double>(ulo), static_cast<double>(uhi), ulo, uhi);
          v = draw_between(static_cast<double>(vlo), static_cast<double>(vhi), vlo, vhi);
          // For a volume against a flat source the third draw is made and dropped. It still
          // advances the generator, so removing it would change the random values that follow.
          if (is_3d) {
            const long long drawn = draw_between(static_cast<double>(wlo), static_cast<double>(whi), wlo, whi);
            if (has_w) w = drawn;
          }
        }
        U[p] = static_cast<int>(u);
        V[p] = static_cast<int>(v);
        if (has_w) Wz[p] = static_cast<int>(w);
        S[p] = distance(x, y, z, u, v, w, unbounded);
      }

  const std::size_t step_y = width, step_z = static_cast<std::size_t>(width) * height;
  for (unsigned int i = 0; i < nb_iterations; ++i) {
    // Even passes run from the first position to the last, odd ones backwards. Good matches thus
    // spread towards higher coordinates in one pass and towards lower ones in the next.
    const bool is_forward = !(i & 1);
    const long long shift = is_forward ? 1 : -1;
    for (unsigned int kz = 0; kz < depth; ++kz) {
      const unsigned int z = is_forward ? kz : depth - 1 - kz;
      for (unsigned int ky = 0; ky < height; ++ky) {
        const unsigned int y = is_forward ? ky : height - 1 - ky;
        for (unsigned int kx = 0; kx < width; ++kx) {
          if (abort_flag.load(std::memory_order_relaxed)) throw KelmAbortException();
          const unsigned int x = is_forward ? kx : width - 1 - kx;
          const std::size_t p = x + step_y * y + step_z * z;
          float s = S[p];
          // A position that already matches almost exactly, or that the guide freezes, is left
          // alone, but its neighbours can still take their candidates from it.
          if (static_cast<double>(s) <= 1e-5 || (frozen && frozen[p] != 0)) continue;
          const long long ulo = cx[x], uhi = ulo + span_x, vlo = cy[y], vhi = vlo + span_y, wlo = w_low(z),
                          whi = wlo + span_z;
          long long u = U[p], v = V[p], w = has_w ? Wz[p] : 0;
          // A neighbour's match moved by one can step just outside the range of this position,
          // where the patch would leave the source.
          auto is_valid = [&](long long cu, long long cv, long long cw) {
            return cu >= ulo && cu <= uhi && cv >= vlo && cv <= vhi && cw >= wlo && cw <= whi;
          };
          // The current score is the bound, so a poor candidate is given up early. On a tie the
          // match already held stays.
          auto try_candidate = [&](long long cu, long long cv, long long cw) {
            const float d = distance(x, y, z, cu, cv, cw, s);
            if (d < s) {
              u = cu;
              v = cv;
              w = cw;
              s = d;
            }
          };
          // Propagation from the neighbours just scanned, axis by axis.
          auto propagate = [&](std::size_t q, int axis) {
            // Neighbouring positions are expected to match neighbouring places: going forward, if
            // x = 9 matched 40, x = 10 tries 41; going backward, if x = 11 matched 40, x = 10
            // tries 39.
            long long cu = U[q], cv = V[q], cw = has_w ? Wz[q] : 0;
            (axis == 0 ? cu : axis == 1 ? cv : cw) += shift;
            if (is_valid(cu, cv, cw)) try_candidate(cu, cv, cw);
          };
          // Only neighbours visited earlier in this pass are read, so an improvement can travel
          // along a whole row in one pass. The tests keep the first position of each axis from
          // reading outside the map.
          if (is_forward ? x > 0 : x + 1 < width) propagate(is_forward ? p - 1 : p + 1, 0);
          if (is_forward ? y > 0 : y + 1 < height) propagate(is_forward ? p - step_y : p + step_y, 1);
          // Against a flat source the shifted third coordinate is 1 or -1 while its range is only
          // 0, so is_valid() turns this candidate down.
          if (is_3d && (is_forward ? z > 0 : z + 1 < depth)) propagate(is_forward ? p - step_z : p + step_z, 2);

          // Random search in a window around the match found so far.
          if (nb_randoms) {
            // The centre is fixed after propagation: a better match found by a draw lowers s but
            // does not move the window for the draws that follow.
            const long long ua = u, va = v, wa = w;
            // The window first reaches across the whole source, then halves down to a floor of 5:
            // a width of 100 gives radii 100, 50, 25, 12.5, 6.25, 5.
            float rx = static_cast<float>(P.width), ry = static_cast<float>(P.height),
                  rz = static_cast<float>(P.depth);
            for (unsigned int k = 0; k < nb_randoms; ++k) {
              const float fu = static_cast<float>(ua), fv = static_cast<float>(va), fw = static_cast<float>(wa);
              // The window is cut to the allowed range before drawing, so draws are not wasted on
              // matches whose patch would leave the source.
              const float lox = std::max(fu - rx, static_cast<float>(ulo)),
                          hix = std::min(fu + rx, static_cast<float>(uhi));
              const long long cu = draw_between(lox, hix, ulo, uhi);
              const float loy = std::max(fv - ry, static_cast<float>(vlo)),
                          hiy = std::min(fv + ry, static_cast<float>(vhi));
              const long long cv = draw_between(loy, hiy, vlo, vhi);
              long long cw = 0;
              if (is_3d) {
                const float loz = std::max(fw - rz, static_cast<float>(wlo)),
                            hiz = std::min(fw + rz, static_cast<float>(whi));
                const long long drawn = draw_between(loz, hiz, wlo, whi);
                if (has_w) cw = drawn;
              }
              // Drawing the centre again costs one of the nb_randoms tries but leaves the radii as
              // they are.
              if (cu == ua && cv == va && cw == wa) continue;
              try_candidate(cu, cv, cw);
              rx = std::max(rx * 0.5f, 5.0f);
              ry = std::max(ry * 0.5f, 5.0f);
              rz = std::max(rz * 0.5f, 5.0f);
            }
          }
          // Stored before moving on, because the next positions of this same pass read these
          // values as their neighbour's match.
          U[p] = static_cast<int>(u);
          V[p] = static_cast<int>(v);
          if (has_w) Wz[p] = static_cast<int>(w);
          S[p] = s;
        }
      }
    }
  }
  if (is_matching_score) score.move_to(matching_score);
  return map;
}

// Runs the search above and packs its integer map, and the score when asked, into one image of
// type T. The score channel comes last, so its index is 2 for a flat source and 3 for a volume.
template<typename T>
Kelm<T> Kelm<T>::get_patchmatch(const Kelm<T>& patch_image, const unsigned int patch_width,
                                const unsigned int patch_height, const unsigned int patch_depth,
                                const unsigned int nb_iterations, const unsigned int nb_randoms,
                                const bool is_matching_score, const Kelm<T>& guide) const {
  Kelm<T> score;
  const Kelm<int> map = get_patchmatch(patch_image, patch_width, patch_height, patch_depth, nb_iterations,
                                       nb_randoms, guide, is_matching_score, score);
  if (map.is_empty()) return Kelm<T>();
  // The coordinates, then the score as one more channel when asked.
  const std::size_t n = map.size();
  Kelm<T> res(map.width, map.height, map.depth, map.spectrum + (is_matching_score ? 1 : 0));
  // Coordinates become T here; as float they stay exact up to 16777216.
  for (std::size_t k = 0; k < n; ++k) res.data[k] = static_cast<T>(map.data[k]);
  if (is_matching_score) std::copy(score.data, score.data + score.size(), res.data + n);
  return res;
}

template<typename T>
Kelm<T>& Kelm<T>::patchmatch(const Kelm<T>& patch_image, const unsigned int patch_width,
                             const unsigned int patch_height, const unsigned int patch_depth,
                             const unsigned int nb_iterations, const unsigned int nb_randoms,
                             const bool is_matching_score, const Kelm<T>& guide) {
  // The result is complete before it replaces this image, so the search reads the old pixels
  // throughout, even if patch_image or guide is this same image.
  return get_patchmatch(patch_image, patch_width, patch_height, patch_depth, nb_iterations, nb_randoms,
                        is_matching_score, guide)
      .move_to(*this);
}

}  // namespace kelm_library
