// Definitions of the 3D members of Kelm<T> for float images: the checkers
// and conversions live in buffer_format.cpp, object_check.cpp and
// object_convert.cpp; the members forward to them. Included only by
// instantiation units.
#pragma once

#include "kelm/core/list.h"
#include "kelm/object3d/buffer_format.h"
#include "kelm/object3d/object_check.h"
#include "kelm/object3d/object_convert.h"

namespace kelm_library {

//--- Checkers ------------------------------------------------------------------------

template<typename T>
bool Kelm<T>::is_valid_Kelm3d(bool full_check, char* error_message) const {
  // A failed check only gives false here, while the decoding members below throw for the same
  // buffer.
  return kelm::object3d_detail::check_Kelm3d(*this, full_check, error_message);
}

// The number of opacities is the length of the list: two entries count as two, whatever their
// sizes.
template<typename T>
bool Kelm<T>::is_valid_object3d(const KelmList<unsigned int>& primitives, const KelmList<float>& colors,
                                const KelmList<float>& opacities, bool full_check, char* error_message) const {
  return kelm::object3d_detail::check_object3d(*this, primitives, colors, opacities, full_check, error_message);
}

// Byte colours go through the same checker template as float ones. It looks at how many there are,
// at their presence and at the light texture's depth, never at their values.
template<typename T>
bool Kelm<T>::is_valid_object3d(const KelmList<unsigned int>& primitives, const KelmList<unsigned char>& colors,
                                const KelmList<float>& opacities, bool full_check, char* error_message) const {
  return kelm::object3d_detail::check_object3d(*this, primitives, colors, opacities, full_check, error_message);
}

// Every value of the opacity image counts as one opacity: a 4 x 3 image stands for 12 and needs at
// least 12 primitives. An image without data counts as none.
template<typename T>
bool Kelm<T>::is_valid_object3d(const KelmList<unsigned int>& primitives, const KelmList<float>& colors,
                                const Kelm<float>& opacities, bool full_check, char* error_message) const {
  return kelm::object3d_detail::check_object3d(*this, primitives, colors, opacities, full_check, error_message);
}

//--- Object to buffer ----------------------------------------------------------------

template<typename T>
Kelm<T> Kelm<T>::get_object3dtoKelm3d(const KelmList<unsigned int>& primitives, const KelmList<float>& colors,
                                      const KelmList<float>& opacities, bool full_check) const {
  // The encoder runs check_object3d first and throws KelmInstanceException with its reason, before
  // anything is allocated for the buffer. With full_check false the caller answers for the vertex
  // indices.
  return kelm::object3d_detail::encode_object3d(*this, primitives, colors, opacities, full_check);
}

// An empty opacity list passes the check for any number of primitives; the encoder then fills in
// one float per primitive.
template<typename T>
Kelm<T> Kelm<T>::get_object3dtoKelm3d(const KelmList<unsigned int>& primitives, const KelmList<float>& colors,
                                      bool full_check) const {
  return get_object3dtoKelm3d(primitives, colors, KelmList<float>::const_empty(), full_check);
}

// Byte colours are widened to float value by value, and the buffer keeps no trace of the colour
// type.
template<typename T>
Kelm<T> Kelm<T>::get_object3dtoKelm3d(const KelmList<unsigned int>& primitives,
                                      const KelmList<unsigned char>& colors, const KelmList<float>& opacities,
                                      bool full_check) const {
  return kelm::object3d_detail::encode_object3d(*this, primitives, colors, opacities, full_check);
}

template<typename T>
Kelm<T> Kelm<T>::get_object3dtoKelm3d(const KelmList<unsigned int>& primitives,
                                      const KelmList<unsigned char>& colors, bool full_check) const {
  return get_object3dtoKelm3d(primitives, colors, KelmList<float>::const_empty(), full_check);
}

// Both empty lists are float, which selects the float-colour overload. With 2 primitives the
// colour section is then six floats of 200 and the opacity section two of 1.
template<typename T>
Kelm<T> Kelm<T>::get_object3dtoKelm3d(const KelmList<unsigned int>& primitives, bool full_check) const {
  return get_object3dtoKelm3d(primitives, KelmList<float>::const_empty(), KelmList<float>::const_empty(),
                              full_check);
}

// The values of an opacity image are written one by one, so only the colour section can hold
// back-references.
template<typename T>
Kelm<T> Kelm<T>::get_object3dtoKelm3d(const KelmList<unsigned int>& primitives, const KelmList<float>& colors,
                                      const Kelm<float>& opacities, bool full_check) const {
  return kelm::object3d_detail::encode_object3d(*this, primitives, colors, opacities, full_check);
}

// The buffer is built as a separate image before move_to replaces the vertices, so an exception
// from the check leaves this image as it was.
template<typename T>
Kelm<T>& Kelm<T>::object3dtoKelm3d(const KelmList<unsigned int>& primitives, const KelmList<float>& colors,
                                   bool full_check) {
  return get_object3dtoKelm3d(primitives, colors, full_check).move_to(*this);
}

template<typename T>
Kelm<T>& Kelm<T>::object3dtoKelm3d(const KelmList<unsigned int>& primitives, const KelmList<unsigned char>& colors,
                                   bool full_check) {
  return get_object3dtoKelm3d(primitives, colors, full_check).move_to(*this);
}

// Afterwards this is a 1 x L buffer, so a second call without decoding throws: the height is no
// longer 3.
template<typename T>
Kelm<T>& Kelm<T>::object3dtoKelm3d(const KelmList<unsigned int>& primitives, bool full_check) {
  return get_object3dtoKelm3d(primitives, full_check).move_to(*this);
}

// A colour or opacity image that is a shared view of an earlier entry, with the same sizes, takes
// 4 floats in the buffer instead of a second copy.
template<typename T>
Kelm<T>& Kelm<T>::object3dtoKelm3d(const KelmList<unsigned int>& primitives, const KelmList<float>& colors,
                                   const KelmList<float>& opacities, bool full_check) {
  return get_object3dtoKelm3d(primitives, colors, opacities, full_check).move_to(*this);
}

template<typename T>
Kelm<T>& Kelm<T>::object3dtoKelm3d(const KelmList<unsigned int>& primitives, const KelmList<float>& colors,
                                   const Kelm<float>& opacities, bool full_check) {
  return get_object3dtoKelm3d(primitives, colors, opacities, full_check).move_to(*this);
}

//--- Buffer to object ----------------------------------------------------------------

template<typename T>
Kelm<T> Kelm<T>::get_Kelm3dtoobject3d(KelmList<unsigned int>& primitives, KelmList<float>& colors,
                                      KelmList<float>& opacities, bool full_check) const {
  // The lists are replaced only once the whole buffer has been read, so a refused buffer leaves
  // them untouched. Even with full_check false the sections are walked first, and a failed walk
  // throws.
  return kelm::object3d_detail::decode_Kelm3d(*this, primitives, colors, opacities, full_check);
}

// Only the colours change type. A colour back-reference becomes a view of the earlier byte entry,
// which is already converted.
template<typename T>
Kelm<T> Kelm<T>::get_Kelm3dtoobject3d(KelmList<unsigned int>& primitives, KelmList<unsigned char>& colors,
                                      KelmList<float>& opacities, bool full_check) const {
  return kelm::object3d_detail::decode_Kelm3d(*this, primitives, colors, opacities, full_check);
}

template<typename T>
Kelm<T>& Kelm<T>::Kelm3dtoobject3d(KelmList<unsigned int>& primitives, KelmList<float>& colors,
                                   KelmList<float>& opacities, bool full_check) {
  return get_Kelm3dtoobject3d(primitives, colors, opacities, full_check).move_to(*this);
}

// Primitives, byte colours and opacities are copied out of the buffer, and views among them borrow
// from earlier entries of the same list, so none of them depends on the buffer that move_to
// replaces.
template<typename T>
Kelm<T>& Kelm<T>::Kelm3dtoobject3d(KelmList<unsigned int>& primitives, KelmList<unsigned char>& colors,
                                   KelmList<float>& opacities, bool full_check) {
  return get_Kelm3dtoobject3d(primitives, colors, opacities, full_check).move_to(*this);
}

}  // namespace kelm_library
