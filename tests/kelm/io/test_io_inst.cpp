// Every member of the instantiation lists of the file-format families,
// taken for every pixel type its list is applied to: a member that one type
// group lacks fails this link, not a distant caller's.
#include <gtest/gtest.h>

#include "kelm/core/list.h"
#include "kelm/io/dispatch_inst.h"
#include "kelm/io/external_inst.h"
#include "kelm/io/raster_inst.h"

using namespace kelm_library;

namespace {

#define KELM_TAKE_MEMBER(R, scope, name, params) \
  { R(scope::*member) params = &scope::name; EXPECT_NE(member, nullptr); }

#define KELM_TAKE_STATIC(R, scope, name, params) \
  { R(*function) params = &scope::name; EXPECT_NE(function, nullptr); }

template<typename T> void writers() {
  KELM_RASTER_WRITERS(KELM_TAKE_MEMBER, T)
  KELM_DISPATCH_WRITERS(KELM_TAKE_MEMBER, T)
  KELM_EXTERNAL_WRITERS(KELM_TAKE_MEMBER, T)
  KELM_EXTERNAL_STATICS(KELM_TAKE_STATIC, T)
}

TEST(IoInstantiations, EveryListedMemberOfEveryListedType) {
  writers<unsigned char>();
  writers<char>();
  writers<unsigned short>();
  writers<short>();
  writers<unsigned int>();
  writers<int>();
  writers<uint64>();
  writers<int64>();
  writers<float>();
  writers<double>();
  KELM_RASTER_READERS(KELM_TAKE_MEMBER, float)
  KELM_DISPATCH_READERS(KELM_TAKE_MEMBER, float)
  KELM_EXTERNAL_READERS(KELM_TAKE_MEMBER, float)
}

}  // namespace
