/*
 * Converts moments to RFC 3339 text and back with calendar arithmetic in UTC. Writing splits a
 * moment into day, whole seconds and fraction. Reading takes the date and time from fixed columns,
 * then moves a position over the optional fraction and the offset, and accepts the text only if
 * that position ends exactly at its end.
 */
#include "agent/timestamp.h"

#include <cstdio>

namespace vorn {

using namespace std::chrono;

// The system clock's tick differs between platforms; the cast gives the result nanosecond units on
// each.
Timestamp now_utc() { return time_point_cast<nanoseconds>(system_clock::now()); }

std::string format_rfc3339(Timestamp moment)
{
    // floor rounds towards the past, so the rest is not negative before 1970 either: one
    // nanosecond before the epoch is 1969-12-31 at 23:59:59.999999999.
    auto day = floor<days>(moment);
    year_month_day date(day);
    auto in_day = moment - day;
    auto whole = floor<seconds>(in_day);
    hh_mm_ss<seconds> clock(whole);
    auto fraction = (in_day - whole).count();

    char text[64];
    int length = std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02lld", static_cast<int>(date.year()),
        static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()), static_cast<int>(clock.hours().count()),
        static_cast<int>(clock.minutes().count()), static_cast<long long>(clock.seconds().count()));
    std::string result(text, static_cast<size_t>(length));
    if (fraction != 0) {
        char digits[16];
        std::snprintf(digits, sizeof digits, "%09lld", static_cast<long long>(fraction));
        // The digits are padded to nine first, so cutting the tail drops only zeros: 120000000 is
        // written as .120, 5000 as .000005, and 123456700 needs all nine.
        size_t kept = fraction % 1000000 == 0 ? 3 : fraction % 1000 == 0 ? 6
                                                                         : 9;
        result += '.';
        result.append(digits, kept);
    }
    result += 'Z';
    return result;
}

namespace {

// Reads exactly count digits at position; nullopt when they are not all digits.
std::optional<int> digits_at(std::string_view text, size_t position, size_t count)
{
    if (position + count > text.size())
        return std::nullopt;
    int value = 0;
    for (size_t i = 0; i < count; ++i) {
        char c = text[position + i];
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

bool char_at(std::string_view text, size_t position, std::string_view allowed)
{
    // A position past the end gives false, so callers need no length check of their own.
    return position < text.size() && allowed.find(text[position]) != std::string_view::npos;
}

}

std::optional<Timestamp> parse_rfc3339(std::string_view text)
{
    auto year = digits_at(text, 0, 4);
    auto month = digits_at(text, 5, 2);
    auto day = digits_at(text, 8, 2);
    auto hour = digits_at(text, 11, 2);
    auto minute = digits_at(text, 14, 2);
    auto second = digits_at(text, 17, 2);
    if (!year || !month || !day || !hour || !minute || !second || !char_at(text, 4, "-") || !char_at(text, 7, "-")
        || !char_at(text, 10, "Tt ") || !char_at(text, 13, ":") || !char_at(text, 16, ":"))
        return std::nullopt;
    // Building the date checks nothing; ok() below is what refuses month 13 or 30 February.
    year_month_day date {std::chrono::year(*year), std::chrono::month(static_cast<unsigned>(*month)),
        std::chrono::day(static_cast<unsigned>(*day))};
    // A leap second (60) is read as the last nanosecond-free moment of that minute's end, as
    // common readers do: it rolls into the next minute.
    if (!date.ok() || *hour > 23 || *minute > 59 || *second > 60)
        return std::nullopt;

    size_t position = 19;
    int64_t fraction = 0;
    if (char_at(text, position, ".")) {
        ++position;
        size_t digits = 0;
        while (position < text.size() && text[position] >= '0' && text[position] <= '9') {
            // Digits after the ninth are read but dropped, not rounded.
            if (digits < 9)
                fraction = fraction * 10 + (text[position] - '0');
            ++digits;
            ++position;
        }
        if (digits == 0)
            return std::nullopt;
        // Scales a short fraction to nanoseconds: ".5" is read as 5 and becomes 500000000 after
        // eight steps.
        for (size_t i = digits; i < 9; ++i)
            fraction *= 10;
    }

    int offset_minutes = 0;
    if (char_at(text, position, "Zz")) {
        ++position;
    } else if (char_at(text, position, "+-")) {
        int sign = text[position] == '-' ? -1 : 1;
        auto offset_hours = digits_at(text, position + 1, 2);
        // Counted from the sign, the hours are at 1, the colon at 3 and the minutes at 4, six
        // characters in all.
        auto offset_mins = digits_at(text, position + 4, 2);
        if (!offset_hours || !offset_mins || !char_at(text, position + 3, ":") || *offset_hours > 23 || *offset_mins > 59)
            return std::nullopt;
        offset_minutes = sign * (*offset_hours * 60 + *offset_mins);
        position += 6;
    } else {
        return std::nullopt;
    }
    if (position != text.size())
        return std::nullopt;

    Timestamp moment = sys_days(date) + hours(*hour) + minutes(*minute) + seconds(*second) + nanoseconds(fraction);
    // The offset says how far local time is ahead of UTC, so it is taken away: 10:00+02:00 becomes
    // 08:00Z.
    return moment - minutes(offset_minutes);
}

}
