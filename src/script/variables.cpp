// ValueTable and reference resolution.
#include "script/variables.h"

#include <atomic>
#include <cctype>
#include <cstdlib>
#include <limits>

#include "script/messages.h"

namespace fw {

namespace {
// Keeps named values in order with a hash index to the first of each name, and turns reference
// text such as a[3] or v.x into a value and a part. ParseReference splits the text once; Resolve
// then looks up the index and the name, through caches if given, and checks the part against the
// value found. The caches trust an earlier result only while the table's epoch, drawn from this
// process-wide counter, is unchanged.
std::atomic<std::uint64_t> gEpochs{0};
}

// The counter is raised before it is read, so the first epoch is 1 and a fresh LookupCache, with
// epoch 0, matches no table.
ValueTable::ValueTable() : epoch_(++gEpochs) {}

ScriptValue* LookupCache::refresh(ValueTable& table, const std::string& name) {
    epoch = table.epoch();
    index = table.find(name);
    // After a miss this size makes the next append force a new search; after a hit it is not
    // consulted.
    size = table.size();
    return index >= 0 ? &table.at(index) : nullptr;
}

int ValueTable::find(std::string_view name) const {
    auto it = first_.find(std::string(name));
    return it == first_.end() ? -1 : it->second;
}

int ValueTable::append(ScriptValue v) {
    int index = size();
    // Must come before the move below, which takes v.name away. With x at 0, a second x appended
    // at 4 leaves the entry at 0.
    first_.try_emplace(v.name, index); // only the first of a name is ever found
    values_.push_back(std::move(v));
    return index;
}

void ValueTable::clear() {
    values_.clear();
    first_.clear();
    // Makes every LookupCache filled from the old contents search again instead of indexing the
    // emptied vector.
    epoch_ = ++gEpochs;
}

int LeadingInteger(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r' ||
                               text[i] == '\v' || text[i] == '\f'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    long long n = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
        // Digits past this bound are consumed but not added, so n cannot overflow. 99999999999999
        // stops growing at 9999999999999, still far above the int range, and is clamped below.
        if (n < (1LL << 40)) n = n * 10 + (text[i] - '0');
        ++i;
    }
    if (negative) n = -n;
    if (n > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
    if (n < std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
    return static_cast<int>(n);
}

double LeadingNumber(std::string_view text) {
    // Decimal only: leading blanks, one sign, digits with an optional point and fraction, an optional
    // exponent. Names such as inflow or nano, and hexadecimal, read as 0 like any other name.
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    size_t start = i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    size_t digits = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i, ++digits;
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i, ++digits;
    }
    // Counts digits on both sides of the point: ".5" and "5." are numbers, "-" and "." give 0.
    if (digits == 0) return 0.0;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        // The exponent counts only if a digit follows it, so "2e+" reads as 2 and "2e3x" as 2000.
        size_t j = i + 1;
        if (j < text.size() && (text[j] == '+' || text[j] == '-')) ++j;
        if (j < text.size() && text[j] >= '0' && text[j] <= '9') {
            while (j < text.size() && text[j] >= '0' && text[j] <= '9') ++j;
            i = j;
        }
    }
    // strtod needs a terminated string and would itself accept hexadecimal and inf, so it gets
    // only the characters scanned above.
    std::string number(text.substr(start, i - start));
    return std::strtod(number.c_str(), nullptr);
}

// Stricter than LeadingNumber: blanks are not skipped, and "1e" fails here while it reads as 1
// there.
bool IsPlainNumber(std::string_view s) {
    size_t i = 0, digits = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i, ++digits;
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i, ++digits;
    }
    if (digits == 0) return false;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
        size_t e = 0;
        while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i, ++e;
        if (e == 0) return false;
    }
    return i == s.size();
}

Reference ParseReference(std::string_view text, bool wantPart) {
    Reference r;
    std::string_view name = text;
    if (wantPart) {
        size_t open = name.find('[');
        if (open != std::string_view::npos) {
            std::string_view rest = name.substr(open + 1);
            name = name.substr(0, open);
            size_t start = 0;
            while (start < rest.size() && rest[start] == ' ') ++start;
            size_t close = rest.find(']', start);
            if (close != std::string_view::npos) {
                r.hasIndex = true;
                r.indexText = std::string(rest.substr(start, close - start));
                // Computed even when the text names a variable; Resolve uses it only if that
                // lookup fails.
                r.indexNumber = LeadingInteger(r.indexText);
            }
        }
        // Searches only what stands before the bracket, so the dot in a[1.5] is no suffix. For v.w
        // the suffix is cut off and v is meant as a whole.
        size_t dot = name.find('.');
        if (dot != std::string_view::npos) {
            char c = dot + 1 < name.size() ? name[dot + 1] : '\0';
            if (c == 'x') r.suffixPart = 0;
            if (c == 'y') r.suffixPart = 1;
            if (c == 'z') r.suffixPart = 2;
            name = name.substr(0, dot);
        }
    }
    r.name = std::string(name);
    return r;
}

Resolution Resolve(const Reference& ref, ValueTable& table, bool wantPart, const Reporter& reporter,
                   ResolveCache* cache) {
    Resolution res;
    if (wantPart) {
        if (ref.hasIndex) {
            ScriptValue* index = cache ? cache->index.lookup(table, ref.indexText) : table.lookup(ref.indexText);
            if (index) {
                // A variable named by the index text wins over its number. A Float of 2.9 gives
                // part 2; an index variable of another type leaves -1, the whole value.
                if (index->type == ValueType::Integer) res.part = index->intValue;
                else if (index->type == ValueType::Float) res.part = TruncateToInt32(index->floatValue);
            } else {
                res.part = ref.indexNumber;
            }
        }
        // A suffix overrides a bracketed index.
        if (ref.suffixPart >= 0) res.part = ref.suffixPart;
    }
    // Points into the table's vector, so it must not be kept across an append or clear.
    res.value = cache ? cache->name.lookup(table, ref.name) : table.lookup(ref.name);
    if (res.value && wantPart && res.part >= 0) {
        ScriptValue& v = *res.value;
        if (v.type != ValueType::Vector && v.type != ValueType::Array) {
            std::string w = Format("Reference to Variable '%s' part %d. Variable is not a array or vector.",
                                   v.name.c_str(), res.part);
            // Yes goes on with the whole value. The warning is formatted first, so it still shows
            // the part asked for.
            res.part = -1;
            if (!AskToContinue(reporter, w)) {
                res.value = nullptr;
                res.refused = true;
            }
        } else if (v.type == ValueType::Array && v.length() - 1 < res.part) {
            std::string w = Format("Array index %d of '%s' exceeds array bounds.", res.part, v.name.c_str());
            // For an array of 3, a[3] compares 2 < 3 and warns; Yes then goes on with element 0.
            res.part = 0;
            if (!AskToContinue(reporter, w)) {
                res.value = nullptr;
                res.refused = true;
            }
        }
    }
    return res;
}

} // namespace fw
