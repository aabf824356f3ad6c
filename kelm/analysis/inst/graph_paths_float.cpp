// Graph shortest-path members of Kelm<float>.
#include "kelm/analysis/graph_paths_impl.h"

namespace kelm_library {
// This overload takes an extra read-only image as its first argument; the two below have no such
// parameter and differ in constness and return.
template Kelm<float> Kelm<float>::dijkstra(const Kelm<float>&, unsigned int, unsigned int, unsigned int,
                                           Kelm<float>&);
template Kelm<float> Kelm<float>::get_dijkstra(unsigned int, unsigned int, Kelm<float>&) const;
template Kelm<float>& Kelm<float>::dijkstra(unsigned int, unsigned int, Kelm<float>&);
}  // namespace kelm_library
