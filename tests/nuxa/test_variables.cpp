// Variables: hash slots, scopes, lookup and the assignment operations.
#include <gtest/gtest.h>

#include <unistd.h>

#include <memory>

#include "tests/nuxa/helpers.h"

namespace {

// Calls the interpreter's variable functions directly, without a command line, to check where
// names are stored, which scope sees them and how operators update them. A name hashes to one of
// 128 slots, and within a slot the newest entry of a name hides the older ones. A scope is an
// array of 128 entry counts filled by current_scope_sizes: lookups and assignments that receive it
// skip local entries older than the counts, and remove_scope_variables drops the local ones added
// since. Names with a leading underscore are exempt from both. A null array means the root scope.
class Variables : public ::testing::Test {
 protected:
  void SetUp() override {
    interpreter.reset(nuxa_test::bare());
    interpreter->verbosity = -1;
  }
  // The marker keeps an undefined name apart from a variable that holds an empty text.
  std::string get(const char* name, const unsigned int* sizes = nullptr) {
    nuxa::Text v;
    return interpreter->get_variable(name, sizes, v) ? nuxa_test::text(v) : std::string("<none>");
  }
  std::unique_ptr<nuxa> interpreter;
};

TEST(VariableHash, Slots) {
  // h = h*31 + c over signed bytes, modulo 126; '_' names in 126, '__' in 127.
  EXPECT_EQ(nuxa::variable_hash("x"), 120U);
  // 97 * 31 + 98 = 3105, and 3105 - 24 * 126 = 81.
  EXPECT_EQ(nuxa::variable_hash("ab"), 81U);
  // As a signed byte this is -56, which wraps to 4294967240 in 32 unsigned bits and leaves 74
  // modulo 126. Unsigned bytes would give 200 - 126 = 74 as well.
  EXPECT_EQ(nuxa::variable_hash("\xc8"), 74U);
  EXPECT_EQ(nuxa::variable_hash("_a"), 126U);
  EXPECT_EQ(nuxa::variable_hash("_"), 126U);
  EXPECT_EQ(nuxa::variable_hash("__a"), 127U);
  EXPECT_EQ(nuxa::variable_hash(""), 0U);
  EXPECT_EQ(nuxa::variable_hash(nullptr), 0U);
}

TEST_F(Variables, BuiltinVariables) {
  EXPECT_EQ(get("_version"), "100");
  EXPECT_EQ(get("_prerelease"), "261221");
  EXPECT_EQ(get("_pid"), std::to_string(getpid()));
  EXPECT_GE(std::stoi(get("_cpus")), 1);
  EXPECT_EQ(get("_path_rc"), nuxa::path_rc());
  EXPECT_EQ(get("_path_user"), nuxa::path_user());
}

TEST_F(Variables, ScopesHideLocalNames) {
  interpreter->assign_variable("x", "root", '=', nullptr);
  interpreter->assign_variable("_x", "global", '=', nullptr);
  interpreter->assign_variable("__x", "shared", '=', nullptr);
  unsigned int child[128];
  // The counts must be taken after the three assignments, so that these entries belong to the
  // enclosing scope.
  interpreter->current_scope_sizes(child);
  EXPECT_EQ(get("x", child), "<none>");
  EXPECT_EQ(get("_x", child), "global");
  EXPECT_EQ(get("__x", child), "shared");
  // Assigning in the child scope makes a new entry that hides nothing above.
  interpreter->assign_variable("x", "child", '=', child);
  interpreter->assign_variable("_x", "changed", '=', child);
  EXPECT_EQ(get("x", child), "child");
  EXPECT_EQ(get("x"), "child");  // the root lookup sees the newest entry
  interpreter->remove_scope_variables(child);
  // Dropping the child's entry uncovers the root's, which was never overwritten.
  EXPECT_EQ(get("x"), "root");
  EXPECT_EQ(get("_x"), "changed");
  // Slots 126 and 127 keep what a scope added.
  interpreter->current_scope_sizes(child);
  interpreter->assign_variable("_new", "1", '=', child);
  interpreter->assign_variable("__new", "2", '=', child);
  interpreter->assign_variable("loc", "3", '=', child);
  interpreter->remove_scope_variables(child);
  EXPECT_EQ(get("_new"), "1");
  EXPECT_EQ(get("__new"), "2");
  EXPECT_EQ(get("loc"), "<none>");
}

TEST_F(Variables, OperationZeroAppends) {
  interpreter->assign_variable("v", "1", 0, nullptr);
  interpreter->assign_variable("v", "2", 0, nullptr);
  // Operation 0 does not look for an existing entry, so both stay in the slot and the lookup
  // returns the later one.
  EXPECT_EQ(interpreter->variables[nuxa::variable_hash("v")].width, 2U);
  EXPECT_EQ(get("v"), "2");
}

// The operation is the character before '='; '<' and '>' stand for the shifts <<= and >>=.
struct Operation_case {
  const char* stored;
  char operation;
  const char* value;
  const char* expected;
};

TEST_F(Variables, Operations) {
  // The remainder takes the sign of the divisor: -1 by 3 gives 2, 7 by -3 gives -2. Shift counts
  // wrap at 64, so 1 shifted by 65 gives 2, and a right shift keeps the sign. '.' joins texts even
  // when both look like numbers.
  const Operation_case cases[] = {
      {"3", '+', "2", "5"},        {"3", '-', "5", "-2"},      {"3", '*', "0.5", "1.5"},
      {"1", '/', "4", "0.25"},     {"-1", '%', "3", "2"},      {"7", '%', "-3", "-2"},
      {"2", '^', "10", "1024"},    {"3", '<', "1", "6"},       {"-4", '>', "1", "-2"},
      {"5", '&', "6", "4"},        {"5", '|', "6", "7"},       {"1", '<', "65", "2"},
      {"-1", '>', "63", "-1"},     {"12", '.', "abc", "12abc"}, {"12", '.', "", "12"},
      {"old", '=', "new", "new"},  {"0.1", '+', "0.2", "0.30000000000000004"},
      {"1e-308", '*', "-1.2345678901234567", "-1.2345678901234567e-308"},
  };
  for (const Operation_case& c : cases) {
    interpreter->assign_variable("v", c.stored, '=', nullptr);
    const char value[] = {c.operation, 0};
    // The returned text is the new value; the lookup after it checks that the same text was
    // stored.
    EXPECT_STREQ(interpreter->assign_variable("v", c.value, c.operation, nullptr), c.expected)
        << c.stored << " " << value << "= " << c.value;
    EXPECT_EQ(get("v"), c.expected);
  }
  // '=' and '.' create a variable that does not exist.
  EXPECT_STREQ(interpreter->assign_variable("fresh", "abc", '.', nullptr), "abc");
  EXPECT_STREQ(interpreter->assign_variable("fresh2", "x", '=', nullptr), "x");
  EXPECT_STREQ(interpreter->assign_variable(nullptr, "x", '=', nullptr), "");
}

TEST_F(Variables, OperationErrors) {
  interpreter->assign_variable("t", "a", '=', nullptr);
  interpreter->assign_variable("n", "3", '=', nullptr);
  // The last row has a trailing blank: an argument must be a number up to its final character.
  struct {
    const char* name;
    char op;
    const char* value;
    const char* message;
  } cases[] = {
      {"undefined", '+', "2", "*** Error in ./ *** Operation '+=' requested on undefined variable 'undefined'."},
      {"t", '+', "2", "*** Error in ./ *** Operation '+=' requested on non-numerical variable 't=a'."},
      {"n", '<', "b", "*** Error in ./ *** Operation '<<=' requested on variable 'n', with non-numerical argument 'b'."},
      {"n", '>', "1 ", "*** Error in ./ *** Operation '>>=' requested on variable 'n', with non-numerical argument '1 '."},
  };
  for (const auto& c : cases) {
    try {
      interpreter->assign_variable(c.name, c.value, c.op, nullptr);
      // Reached only when nothing was thrown; without it an accepted operation would pass
      // unnoticed.
      ADD_FAILURE() << c.name;
    } catch (nuxa_exception& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
  }
  // A local variable of an enclosing scope is undefined for an update.
  unsigned int child[128];
  interpreter->current_scope_sizes(child);
  // '=' would create a new entry in the child scope here, but '+' needs an old value and the
  // root's n is out of sight.
  EXPECT_THROW(interpreter->assign_variable("n", "1", '+', child), nuxa_exception);
}

}  // namespace
