// The data-analysis built-ins: the call frame (count check, operands first argument first, strict
// types, the fixed messages) around the numerical work of analysis.h. Several messages name another
// built-in (GetLineGradient, RMS) or another count; they are the program's own texts.
#include "script/analysis_builtins.h"

#include <cmath>

#include "script/analysis.h"

namespace fw {

namespace {

bool IsArray(const ScriptValue& v) {
    return v.type == ValueType::Array;
}

bool D(BuiltinCall& c) {
    if (c.depth() < 2) return c.error("Trying to call 'D' with less than two operands");
    ScriptValue x = *c.pop(), y = *c.pop();
    if (!IsArray(x)) return c.error("Cannot convert param1 ('xValues') in 'D' to array type");
    if (!IsArray(y)) return c.error("Cannot convert param2 ('yValues') in 'D' to array type");
    if (x.data.size() != y.data.size()) return c.error("Both arrays in D must be of the same length");
    // A single element has no neighbour to difference with.
    if (x.data.size() < 2) return c.error("Cannot differentiate arrays of less than two elements");
    c.push(ScriptValue::MakeArray("STACKA", ForwardDifference(x.data, y.data)));
    return true;
}

// Mean, Stdev, Max and Min: one Array in, one Float out. `empty` is the refusal of an array without
// elements (null where the result is simply NaN).
template <double (*F)(std::span<const double>)>
bool Reduce(BuiltinCall& c, const char* countText, const char* typeText, const char* empty) {
    if (c.depth() < 1) return c.error(countText);
    ScriptValue v = *c.pop();
    if (!IsArray(v)) return c.error(typeText);
    if (v.data.empty() && empty) return c.error(empty);
    c.push(ScriptValue::MakeFloat("STACKD", F(v.data)));
    return true;
}

bool Mean(BuiltinCall& c) {
    return Reduce<MeanOf>(c, "Trying to call 'Mean' with less than two operands",
                          "Cannot convert param1 ('Values') in 'Mean' to array type", nullptr);
}

bool Stdev(BuiltinCall& c) {
    return Reduce<PopulationStdev>(c, "Trying to call 'Stdev' with less than two operands",
                                   "Cannot convert param1 ('Stdev') in 'RMS' to array type", nullptr);
}

bool Max(BuiltinCall& c) {
    return Reduce<MaximumOf>(c, "Trying to call 'Max' with less than two operands",
                             "Cannot convert param1 ('Values') in 'Max' to array type",
                             "Cannot find the maximum of an empty array");
}

bool Min(BuiltinCall& c) {
    return Reduce<MinimumOf>(c, "Trying to call 'Min' with less than two operands",
                             "Cannot convert param1 ('Values') in 'Min' to array type",
                             "Cannot find the minimum of an empty array");
}

bool Smooth(BuiltinCall& c) {
    if (c.depth() < 2) return c.error("Trying to call 'Smooth' with less than two operands");
    ScriptValue v = *c.pop(), points = *c.pop();
    if (!IsArray(v)) return c.error("Cannot convert param1 ('Values') in 'Smooth' to array type");
    if (points.type != ValueType::Float)
        return c.error("Cannot convert param2 ('nPoints') in 'Smooth' to double type");
    // m is nPoints truncated toward zero; a window below one point cannot be averaged either.
    const double m = std::trunc(points.floatValue);
    if (!(m >= 1) || static_cast<double>(v.data.size()) < 4 * m)
        return c.error("Cannot smooth line to range requested");
    c.push(ScriptValue::MakeArray("STACKA", MovingAverage(v.data, static_cast<int>(m))));
    return true;
}

bool GetLinearFit(BuiltinCall& c) {
    if (c.depth() < 2) return c.error("Trying to call 'GetLineGradient' with less than two operands");
    ScriptValue x = *c.pop(), y = *c.pop();
    if (!IsArray(x)) return c.error("Cannot convert param1 ('xValues') in 'GetLineGradient' to array type");
    if (!IsArray(y)) return c.error("Cannot convert param1 ('yValues') in 'GetLineGradient' to array type");
    if (x.data.size() != y.data.size())
        return c.error("Both arrays in GetLineGradient must be of the same length");
    c.push(ScriptValue::MakeVector("STACKV", LinearFit(x.data, y.data)));
    return true;
}

bool GetPolyFit(BuiltinCall& c) {
    if (c.depth() < 2) return c.error("Trying to call 'GetPolyFit' with less than two operands");
    ScriptValue x = *c.pop(), y = *c.pop();
    std::optional<ScriptValue> degree = c.pop(); // absent when the stack held only the two arrays
    if (!IsArray(x)) return c.error("Cannot convert param1 ('xValues') in 'GetPolyFit' to array type");
    if (!IsArray(y)) return c.error("Cannot convert param1 ('yValues') in 'GetPolyFit' to array type");
    if (degree && degree->type != ValueType::Float)
        return c.error("Cannot convert param1 ('Degree') in 'GetPolyFit' to double type");
    if (x.data.size() != y.data.size())
        return c.error("Both arrays in GetLineGradient must be of the same length");
    // k coefficients need at least one, and at least k points: with fewer the normal matrix is singular.
    const double k = degree ? std::trunc(degree->floatValue) : 3;
    if (!(k >= 1) || k > static_cast<double>(x.data.size()))
        return c.error("Cannot fit polynomial of degree requested");
    std::vector<double> coefficients;
    if (!PolynomialFit(x.data, y.data, static_cast<int>(k), c.reporter(), coefficients)) return false;
    c.push(ScriptValue::MakeArray("STACKA", std::move(coefficients)));
    return true;
}

const BuiltinEntry kEntries[] = {
    {"D", D},
    {"Mean", Mean},
    {"Stdev", Stdev},
    {"Max", Max},
    {"Min", Min},
    {"Smooth", Smooth},
    {"GetLinearFit", GetLinearFit},
    {"GetPolyFit", GetPolyFit},
};

} // namespace

std::span<const BuiltinEntry> AnalysisBuiltins() {
    return kEntries;
}

} // namespace fw
