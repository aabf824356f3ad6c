// Instance lists of the families: those built in several type groups (one
// file of the family's inst/ folder per group), and those of one group whose
// members repeat over a colour, texture or value type. The family writes its
// list once, in inst/<family>_inst.h:
//   KELM_<FAMILY>_<SET>(M, T)   the members built for pixel type T, one entry
//                               M(result, class, member, (parameters), kind)
//                               each, the kind being const, static or
//                               nothing;
//   KELM_<FAMILY>_<GROUP>(X)    X(member set, T) for each pixel type that
//                               inst/<family>_<group>.cpp builds;
//   KELM_<FAMILY>_INSTANCES(X)  every group.
// A type-group file includes the family's implementation header and the list,
// then writes KELM_INSTANTIATE(KELM_<FAMILY>_<GROUP>). The family's test
// links KELM_<FAMILY>_INSTANCES whole (tests/kelm/core/instances.h), so a
// member left out for one type fails that test, not a distant link.
#pragma once

#define KELM_INSTANCE_KIND_const const
#define KELM_INSTANCE_KIND_static
#define KELM_INSTANCE_KIND_
#define KELM_INSTANCE_MEMBER(result, cls, member, parameters, kind) \
  template result cls::member parameters KELM_INSTANCE_KIND_##kind;
#define KELM_INSTANCE_TYPE(set, T) set(KELM_INSTANCE_MEMBER, T)

// The explicit instantiations of one type group.
#define KELM_INSTANTIATE(group) \
  namespace kelm_library {      \
  group(KELM_INSTANCE_TYPE)     \
  }
