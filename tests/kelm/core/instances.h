// Test helper for the instance lists (kelm/core/inst/instances.h): links
// every member a family lists for every pixel type it lists, and checks that
// no instance is listed twice (two type-group files would then build it).
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <typeinfo>
#include <vector>

#include "kelm/core/list.h"

namespace kelm_test {

template<typename P>
volatile P instance_sink;

// Stores the member's address where the optimiser cannot drop it, so the
// test program links only when the instance exists; returns the instance's
// key (its class, its name and its type: the type of a static member's
// address does not name the class).
template<typename C, typename P>
std::string linked_instance(P member, const char* name) {
  instance_sink<P> = member;
  return std::string(typeid(C).name()) + "::" + name + " " + typeid(P).name();
}

inline void expect_listed_once(const std::vector<std::string>& keys) {
  EXPECT_FALSE(keys.empty());
  std::map<std::string, unsigned int> count;
  for (const std::string& key : keys) ++count[key];
  for (const auto& entry : count) EXPECT_EQ(entry.second, 1u) << entry.first;
}

}  // namespace kelm_test

#define KELM_TEST_POINTER_const(result, cls, parameters) result(cls::*) parameters const
#define KELM_TEST_POINTER_static(result, cls, parameters) result(*) parameters
#define KELM_TEST_POINTER_(result, cls, parameters) result(cls::*) parameters
#define KELM_TEST_LINK_MEMBER(result, cls, member, parameters, kind)                                      \
  keys.push_back(                                                                                          \
      kelm_test::linked_instance<cls, KELM_TEST_POINTER_##kind(result, cls, parameters)>(&cls::member, #member));
#define KELM_TEST_LINK_TYPE(set, T) set(KELM_TEST_LINK_MEMBER, T)

// The keys of every instance of a family's list, each one linked.
#define KELM_TEST_LINK_INSTANCES(instances) \
  ([] {                                     \
    std::vector<std::string> keys;          \
    instances(KELM_TEST_LINK_TYPE) return keys; \
  }())
