/*
 * Parses a language file's JSON text into a tree that a LanguageTree owns and frees, and answers
 * lookups of members by name and conversions of values to text and to 32-bit numbers.
 * ParseLanguageJson hands back a tree only when the root is an object. Member scans small objects
 * in order. For larger objects it builds a name index on first use and keeps it in the tree for
 * later calls. ValueText and ValueNumber take any value a lookup returns, a null one included.
 */
#include "translator/language_file.h"

#include "win32/kernel.h"

#include <json.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

namespace vtrrt {

namespace {

constexpr std::string_view Utf8Bom = "\xEF\xBB\xBF";
// Objects of more members than this are looked up through an index.
constexpr unsigned IndexedMembers = 16;

std::string_view NameOf(const json_object_entry& member) {
    return std::string_view(member.name, member.name_length);
}

// Rejects NaN, infinities and values outside int32 before the cast, which would be undefined for
// them; 3000000000 gives no value, so ValueNumber answers 0 for it.
std::optional<std::int32_t> InRange(long double value) {
    if (!std::isfinite(value) || value < std::numeric_limits<std::int32_t>::min() ||
        value > std::numeric_limits<std::int32_t>::max())
        return std::nullopt;
    return static_cast<std::int32_t>(value);
}

} // namespace

LanguageTree::LanguageTree(JsonValue* root) : root_(root) {}

LanguageTree::~LanguageTree() {
    json_value_free(root_);
}

// The index's keys view member names inside the parsed tree, so they stay valid only while root_
// does; each object is indexed once and the same index is reused afterwards.
const LanguageTree::Index& LanguageTree::IndexOf(const JsonValue* object) const {
    // try_emplace leaves an existing index untouched, so only the first call for an object fills
    // it.
    auto [found, made] = indexes_.try_emplace(object);
    if (made) {
        // The first member of a name wins: later ones are not put in.
        for (const json_object_entry& member : object->u.object)
            found->second.try_emplace(NameOf(member), member.value);
    }
    return found->second;
}

const JsonValue* LanguageTree::Member(const JsonValue* object, std::string_view name) const {
    if (!object || object->type != json_object) return nullptr;
    // Both paths answer the first member of that name: the scan stops at it, and the index never
    // replaces it.
    if (object->u.object.length > IndexedMembers) {
        const Index& index = IndexOf(object);
        const auto found = index.find(name);
        return found == index.end() ? nullptr : found->second;
    }
    for (const json_object_entry& member : object->u.object)
        if (NameOf(member) == name) return member.value;
    return nullptr;
}

std::unique_ptr<LanguageTree> ParseLanguageJson(std::string_view text, std::u16string& error) {
    if (text.starts_with(Utf8Bom)) text.remove_prefix(Utf8Bom.size());
    json_settings settings{};
    char message[json_error_max]{};
    // Zeroed settings leave the parser's defaults; message receives the parser's error text when
    // parsing fails.
    json_value* root = json_parse_ex(&settings, text.data(), text.size(), message);
    if (!root) {
        // An empty message falls back to a fixed text, so a failure always comes with a reason.
        error = message[0] ? win32::FromUtf8(message) : u"Cannot parse JSON file";
        return nullptr;
    }
    if (root->type != json_object) {
        // No tree owns this root yet, so it must be freed here or it would leak.
        json_value_free(root);
        error = u"The language file is not a JSON object";
        return nullptr;
    }
    return std::make_unique<LanguageTree>(root);
}

std::optional<std::u16string> ValueText(const JsonValue* value) {
    if (!value) return std::nullopt;
    char number[32];
    switch (value->type) {
    case json_string: {
        // A text ends at a NUL: templates and the layer's strings are terminated by one, so what follows
        // it would be read as the template's next fields.
        const std::string_view text(value->u.string.ptr, value->u.string.length);
        return win32::FromUtf8(text.substr(0, text.find('\0')));
    }
    case json_integer:
        // Widened to long long so the value matches %lld whatever integer type the parser stores.
        std::snprintf(number, sizeof number, "%lld", static_cast<long long>(value->u.integer));
        break;
    case json_double:
        std::snprintf(number, sizeof number, "%g", value->u.dbl);
        break;
    case json_boolean:
        std::snprintf(number, sizeof number, "%d", value->u.boolean ? 1 : 0);
        break;
    default:
        return std::nullopt;
    }
    // The buffer holds only ASCII characters, so each byte becomes one UTF-16 unit unchanged.
    return std::u16string(number, number + std::char_traits<char>::length(number));
}

std::int32_t ValueNumber(const JsonValue* value) {
    if (!value) return 0;
    switch (value->type) {
    case json_integer:
        return InRange(static_cast<long double>(value->u.integer)).value_or(0);
    case json_double:
        // Truncates toward zero: -2.7 reads as -2 and 2.9 as 2, before the range check.
        return InRange(std::trunc(static_cast<long double>(value->u.dbl))).value_or(0);
    case json_boolean:
        return value->u.boolean ? 1 : 0;
    case json_string: {
        const std::string_view digits(value->u.string.ptr, value->u.string.length);
        // Only plain digits pass, so a sign, space or decimal point gives 0: "-5" and " 7" both
        // read as 0.
        if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos) return 0;
        std::int32_t number = 0;
        const auto [end, failure] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
        // from_chars reports result_out_of_range past int32, so "3000000000" reads as 0, as does
        // any text not consumed to its end.
        return failure == std::errc() && end == digits.data() + digits.size() ? number : 0;
    }
    default:
        return 0;
    }
}

} // namespace vtrrt
