// Priority queue, eikonal and grid Dijkstra distance members of Kelm<float>.
#include "kelm/analysis/dijkstra_distance_impl.h"
#include "kelm/analysis/eikonal_impl.h"
#include "kelm/analysis/priority_queue_impl.h"

namespace kelm_library {
// Emits the float heap operations and the two front-based distance families built here from three
// implementation headers.
template void Kelm<float>::heap_push(Kelm<char>&, unsigned int&, float, unsigned int, unsigned int, unsigned int);
// Overloads are picked by the type of the first image and of the value, so a bool image needs one
// line for int values and another for float ones.
template bool Kelm<float>::heap_push(Kelm<bool>&, unsigned int&, int, unsigned int, unsigned int, unsigned int,
                                     bool);
template bool Kelm<float>::heap_push(Kelm<bool>&, unsigned int&, float, unsigned int, unsigned int, unsigned int,
                                     bool);
// The trailing label has the pixel type of the first image, here unsigned int.
template bool Kelm<float>::heap_push(Kelm<unsigned int>&, unsigned int&, float, unsigned int, unsigned int,
                                     unsigned int, unsigned int);
template Kelm<float>& Kelm<float>::heap_pop(unsigned int&);
template float Kelm<float>::eikonal_update(const Kelm<float>&, float, int, int, int) const;
template Kelm<float> Kelm<float>::get_distance_eikonal(const float&, const Kelm<float>&) const;
template Kelm<float>& Kelm<float>::distance_eikonal(const float&, const Kelm<float>&);
// Takes a second, writable image that the in-place form below lacks.
template Kelm<float> Kelm<float>::get_distance_dijkstra(const float&, const Kelm<float>&, bool, Kelm<float>&) const;
template Kelm<float>& Kelm<float>::distance_dijkstra(const float&, const Kelm<float>&, bool);
}  // namespace kelm_library
