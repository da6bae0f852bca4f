#include "base/json.h"

#include "base/utf8.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vorn {

std::optional<Json> parse_json(std::string_view text)
{
    if (json_nesting_depth(text, max_json_depth) > max_json_depth)
        return std::nullopt;
    Json value = Json::parse(text.begin(), text.end(), nullptr, false);
    if (value.is_discarded())
        return std::nullopt;
    return value;
}

namespace {

std::string library_dump(Json const& value, int indent)
{
    return value.dump(indent, ' ', false, Json::error_handler_t::replace);
}

// The bytes among these eight that need a look: control characters, quotes, backslashes and
// bytes of characters beyond ASCII, each marked by the high bit of its byte. The usual tests for
// a zero byte and for bytes below a bound on the whole word; the lowest mark is always exact.
uint64_t marked_bytes(char const* bytes)
{
    constexpr uint64_t ones = 0x0101010101010101ull;
    constexpr uint64_t highs = 0x8080808080808080ull;
    uint64_t word;
    std::memcpy(&word, bytes, 8);
    auto zero_bytes = [&](uint64_t v) { return (v - ones) & ~v & highs; };
    uint64_t below_space = (word - ones * 0x20) & ~word & highs;
    return below_space | zero_bytes(word ^ (ones * '"')) | zero_bytes(word ^ (ones * '\\')) | (word & highs);
}

// A string as the library writes it, with the text between escapes copied in runs rather than
// character by character: terminal output travels to the page in such strings, megabytes a
// second. Text that is not valid UTF-8 is left to the library, which replaces what is invalid.
void append_string(std::string& out, std::string const& text)
{
    size_t const start = out.size();
    // Written in place: room for the text, its quotes and a line break's escape every sixteen
    // bytes at once, more as escapes need it.
    size_t at = start;
    out.resize(start + text.size() + text.size() / 16 + 8);
    auto room = [&](size_t more) {
        if (at + more > out.size())
            out.resize(std::max(out.size() * 2, at + more));
    };
    auto put = [&](char c) { out[at++] = c; };
    put('"');
    size_t run = 0;
    size_t i = 0;
    while (i < text.size()) {
        // Sixteen or eight bytes at a time up to the first that needs a look.
#if defined(__SSE2__)
        if (i + 16 <= text.size()) {
            // Compared as signed bytes, those of characters beyond ASCII are below the space too.
            __m128i block = _mm_loadu_si128(reinterpret_cast<__m128i const*>(text.data() + i));
            __m128i marked = _mm_or_si128(_mm_cmplt_epi8(block, _mm_set1_epi8(0x20)),
                _mm_or_si128(_mm_cmpeq_epi8(block, _mm_set1_epi8('"')), _mm_cmpeq_epi8(block, _mm_set1_epi8('\\'))));
            int marks = _mm_movemask_epi8(marked);
            if (marks == 0) {
                i += 16;
                continue;
            }
            i += static_cast<size_t>(std::countr_zero(static_cast<unsigned>(marks)));
        } else
#endif
            if (i + 8 <= text.size()) {
            uint64_t marks = marked_bytes(text.data() + i);
            if (marks == 0) {
                i += 8;
                continue;
            }
            i += static_cast<size_t>(std::countr_zero(marks)) / 8;
        }
        auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x80) {
            size_t length = utf8_character_at(text, i);
            if (length == 0) {
                out.resize(start);
                out += library_dump(Json(text), -1);
                return;
            }
            i += length;
            continue;
        }
        if (c >= 0x20 && c != '"' && c != '\\') {
            ++i;
            continue;
        }
        // The run before the byte, then its escape (at most six bytes).
        room(i - run + 6);
        std::memcpy(out.data() + at, text.data() + run, i - run);
        at += i - run;
        run = ++i;
        put('\\');
        switch (c) {
        case '"':
        case '\\':
            put(static_cast<char>(c));
            break;
        case '\b':
            put('b');
            break;
        case '\f':
            put('f');
            break;
        case '\n':
            put('n');
            break;
        case '\r':
            put('r');
            break;
        case '\t':
            put('t');
            break;
        default: {
            static constexpr char hex[] = "0123456789abcdef";
            put('u');
            put('0');
            put('0');
            put(hex[c >> 4]);
            put(hex[c & 15]);
        }
        }
    }
    room(text.size() - run + 1);
    std::memcpy(out.data() + at, text.data() + run, text.size() - run);
    at += text.size() - run;
    put('"');
    out.resize(at);
}

// The library's compact form, member order included; only strings are written here.
void append_compact(std::string& out, Json const& value)
{
    switch (value.type()) {
    case Json::value_t::object: {
        out += '{';
        bool first = true;
        for (auto it = value.begin(); it != value.end(); ++it) {
            if (!first)
                out += ',';
            first = false;
            append_string(out, it.key());
            out += ':';
            append_compact(out, it.value());
        }
        out += '}';
        break;
    }
    case Json::value_t::array: {
        out += '[';
        bool first = true;
        for (auto const& element : value) {
            if (!first)
                out += ',';
            first = false;
            append_compact(out, element);
        }
        out += ']';
        break;
    }
    case Json::value_t::string:
        append_string(out, value.get_ref<std::string const&>());
        break;
    default:
        out += library_dump(value, -1);
    }
}

}

std::string dump_json(Json const& value, int indent)
{
    if (indent >= 0)
        return library_dump(value, indent);
    std::string out;
    append_compact(out, value);
    return out;
}

size_t json_nesting_depth(std::string_view text, size_t limit)
{
    size_t depth = 0;
    size_t deepest = 0;
    bool in_string = false;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (in_string) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                in_string = false;
            continue;
        }
        if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            deepest = std::max(deepest, ++depth);
            if (deepest > limit)
                return limit + 1;
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    return deepest;
}

namespace {

// The code unit of a \u escape that starts at text[at] ("\uXXXX"), if it is one.
std::optional<unsigned> escaped_unit(std::string_view text, size_t at)
{
    if (at + 6 > text.size() || text[at] != '\\' || text[at + 1] != 'u')
        return std::nullopt;
    unsigned unit = 0;
    for (size_t i = at + 2; i < at + 6; ++i) {
        char c = text[i];
        unsigned digit = c >= '0' && c <= '9' ? c - '0'
            : c >= 'a' && c <= 'f'            ? c - 'a' + 10
            : c >= 'A' && c <= 'F'            ? c - 'A' + 10
                                              : 16;
        if (digit == 16)
            return std::nullopt;
        unit = unit * 16 + digit;
    }
    return unit;
}

bool is_high_surrogate(unsigned unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool is_low_surrogate(unsigned unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

}

std::string replace_lone_surrogate_escapes(std::string_view text)
{
    std::string result;
    result.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        if (text[i] != '\\') {
            result += text[i++];
            continue;
        }
        auto unit = escaped_unit(text, i);
        if (!unit) {
            // Any other escape is copied whole, so an escaped backslash is never taken for the
            // start of a \u escape.
            result.append(text.substr(i, 2));
            i += 2;
            continue;
        }
        if (is_high_surrogate(*unit)) {
            auto next = escaped_unit(text, i + 6);
            if (next && is_low_surrogate(*next)) {
                result.append(text.substr(i, 12));
                i += 12;
                continue;
            }
        }
        if (is_high_surrogate(*unit) || is_low_surrogate(*unit))
            result += "\\ufffd";
        else
            result.append(text.substr(i, 6));
        i += 6;
    }
    return result;
}

namespace {
Json const* member(Json const& object, std::string_view key)
{
    if (!object.is_object())
        return nullptr;
    auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}
}

std::optional<std::string> json_string(Json const& object, std::string_view key)
{
    auto const* value = member(object, key);
    if (!value || !value->is_string())
        return std::nullopt;
    return value->get<std::string>();
}

std::optional<bool> json_bool(Json const& object, std::string_view key)
{
    auto const* value = member(object, key);
    if (!value || !value->is_boolean())
        return std::nullopt;
    return value->get<bool>();
}

std::optional<int64_t> json_int(Json const& object, std::string_view key)
{
    auto const* value = member(object, key);
    if (!value || !value->is_number_integer())
        return std::nullopt;
    return value->get<int64_t>();
}

}
