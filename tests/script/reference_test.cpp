// Resolution of variable references: names, bracketed indices, component suffixes and the warnings.
#include <gtest/gtest.h>

#include "host/recording_host.h"
#include "script/variables.h"

namespace fw {
namespace {

// Resolves references against a small table with one variable of each kind the tests need. The
// reporter keeps a pointer to the host, so host must stay declared before it: members are built in
// this order and destroyed in reverse.
struct ReferenceTest : ::testing::Test {
    RecordingHost host;
    Reporter reporter{&host, nullptr};
    VariableTable table;

    // i = 3 lies inside the array of length 5, g = -2.7 shows how a fractional negative index is
    // cut, and s is an index without a number.
    void SetUp() override {
        table.append(ScriptValue::MakeVector("v", {1, 2, 3}));
        table.append(ScriptValue("a", ValueType::Array, 5));
        table.append(ScriptValue::MakeFloat("f", 2.0));
        table.append(ScriptValue::MakeInteger("i", 3));
        table.append(ScriptValue::MakeFloat("g", -2.7));
        table.append(ScriptValue::MakeString("s", "text"));
    }
    Resolution resolve(const std::string& text) { return Resolve(ParseReference(text, true), table, true, reporter); }
};

// Part -1 stands for the whole value. The first suffix or bracket decides: a[2].x gives 2 and
// v.x[1] gives 0. An index variable is cut toward zero, so v[g] with -2.7 gives -2. Index
// expressions are not calculated, so a[ i+ 1] gives 0 and not 4. An unknown name still reports its
// index.
TEST_F(ReferenceTest, PartIndicesFromSuffixesBracketsAndIndexVariables) {
    struct Row {
        const char* text;
        const char* name; // expected variable, or "" for none
        int part;
    } rows[] = {
        {"v", "v", -1},         {"v.x", "v", 0},       {"v.y", "v", 1},      {"v.z", "v", 2},
        {"v.w", "v", -1},       {"v[1]", "v", 1},      {"v[ 2] ", "v", 2},   {"a[2].x", "a", 2},
        {"a[i]", "a", 3},       {"a[ i+ 1] ", "a", 0}, {"v[g]", "v", -2},    {"a[s]", "a", -1},
        {"1.5", "", -1},        {"unknown[4]", "", 4}, {"a[3", "a", -1},     {"v.x[1]", "v", 0},
    };
    for (const auto& row : rows) {
        Resolution r = resolve(row.text);
        SCOPED_TRACE(row.text);
        if (*row.name) {
            ASSERT_NE(r.value, nullptr);
            EXPECT_EQ(r.value->name, row.name);
        } else {
            EXPECT_EQ(r.value, nullptr);
        }
        EXPECT_EQ(r.part, row.part);
    }
    // Even the negative index and the unknown name pass without a warning at this stage.
    EXPECT_TRUE(host.messages().empty());
}

// Length 5 allows indices 0 to 4, so 5 is the first one outside.
TEST_F(ReferenceTest, ArrayBoundsWarningContinuesWithElementZeroOrRefuses) {
    Resolution r = resolve("a[5]");
    ASSERT_EQ(host.messages().size(), 1u);
    EXPECT_EQ(host.messages()[0].text,
              "COM: Warning\nArray index 5 of 'a' exceeds array bounds.\n\nContinue Execution?");
    EXPECT_EQ(host.messages()[0].caption, "Fluxwise: COM Warning");
    EXPECT_EQ(host.messages()[0].icon, Icon::Information);
    ASSERT_NE(r.value, nullptr);
    EXPECT_EQ(r.part, 0);

    // With No as the answer the same warning yields no value, and refused tells this apart from a
    // name that was not found.
    host.queueAnswers({Answer::No});
    r = resolve("a[7]");
    EXPECT_EQ(r.value, nullptr);
    EXPECT_TRUE(r.refused);
}

TEST_F(ReferenceTest, PartOfAScalarWarnsAndTakesTheWholeValue) {
    Resolution r = resolve("f.x");
    ASSERT_EQ(host.messages().size(), 1u);
    EXPECT_EQ(host.messages()[0].text, "COM: Warning\nReference to Variable 'f' part 0. Variable is not a array or "
                                       "vector.\n\nContinue Execution?");
    ASSERT_NE(r.value, nullptr);
    // The part asked for was 0, and it falls back to -1.
    EXPECT_EQ(r.part, -1);
}

// append does not replace an entry of the same name, so the later 99 stays hidden behind the first
// f.
TEST_F(ReferenceTest, FirstVariableOfANameIsFound) {
    table.append(ScriptValue::MakeFloat("f", 99.0));
    EXPECT_EQ(resolve("f").value->floatValue, 2.0);
}

// Setters return false and leave the value as it was when the type, index or length does not fit.
// An accepted setArray also changes the length, here from 3 to 2. hasText separates a text that
// was set to "" from one that was not set.
TEST(ScriptValueTest, ConstructionAndTypedSetters) {
    ScriptValue empty("e", ValueType::Array, 0);
    EXPECT_EQ(empty.length(), 0);
    EXPECT_TRUE(empty.data.empty());
    ScriptValue arr("a", ValueType::Array, 3);
    EXPECT_EQ(arr.length(), 3);
    EXPECT_FALSE(arr.setFloat(1.0)); // wrong type: refused, untouched
    EXPECT_EQ(arr.type, ValueType::Array);
    EXPECT_FALSE(arr.setElement(3, 1.0));
    EXPECT_TRUE(arr.setElement(2, 4.0));
    EXPECT_EQ(arr.data[2], 4.0);
    double d[] = {1, 2};
    EXPECT_FALSE(arr.setArray(d, 0));
    EXPECT_TRUE(arr.setArray(d, 2));
    EXPECT_EQ(arr.length(), 2);
    ScriptValue s("s", ValueType::String);
    EXPECT_FALSE(s.hasText);
    EXPECT_TRUE(s.setString(""));
    EXPECT_TRUE(s.hasText);
}

// Leading spaces are skipped, but a sign must touch its digits, so "- 1" gives 0. Values too large
// for an int stop at 2147483647. An exponent without digits is ignored, so "1e" gives 1.
TEST(LeadingNumbers, ReadLikeAtoiAndAtof) {
    EXPECT_EQ(LeadingInteger("  -12x"), -12);
    EXPECT_EQ(LeadingInteger("x"), 0);
    EXPECT_EQ(LeadingInteger("- 1"), 0);
    EXPECT_EQ(LeadingInteger("99999999999"), 2147483647);
    EXPECT_DOUBLE_EQ(LeadingNumber("1.5e3"), 1500.0);
    EXPECT_DOUBLE_EQ(LeadingNumber("-2.5"), -2.5);
    EXPECT_DOUBLE_EQ(LeadingNumber("abc"), 0.0);
    // Decimal only: names that strtod would take for numbers stay names.
    for (const char* name : {"inflow", "info", "nan", "NaN", "Infinity", "nanometre"})
        EXPECT_EQ(LeadingNumber(name), 0.0) << name;
    EXPECT_EQ(LeadingNumber("0x10"), 0.0);
    EXPECT_DOUBLE_EQ(LeadingNumber("-2.5e+3x"), -2500.0);
    EXPECT_DOUBLE_EQ(LeadingNumber(".5"), 0.5);
    EXPECT_DOUBLE_EQ(LeadingNumber("1e"), 1.0);
    EXPECT_DOUBLE_EQ(LeadingNumber("1e-5"), 0.00001);
}

} // namespace
} // namespace fw
