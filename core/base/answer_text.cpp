#include "base/answer_text.h"

#include "base/app_error.h"

namespace vorn {

std::string answer_error_text(std::string_view text)
{
    std::string escaped;
    size_t start = 0;
    // Line breaks and tabs stand as they are; every other control character is escaped.
    for (size_t i = 0; i <= text.size(); ++i) {
        if (i < text.size() && text[i] != '\n' && text[i] != '\t')
            continue;
        escaped += shown_argument(text.substr(start, i - start), std::string_view::npos);
        if (i < text.size())
            escaped += text[i];
        start = i + 1;
    }
    auto kept = leading_characters(escaped, max_answer_error_characters);
    if (kept.size() == escaped.size())
        return escaped;
    return std::string(kept) + std::string(ellipsis);
}

}
