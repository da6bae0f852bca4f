/*
 * Turns a file holding one JSON array into a vector of objects, and such an array back into
 * indented text. Reading gives its caller no error: a problem ends in an empty vector and a log
 * line. Writing goes through try_write_record_file, to which write_record_file adds the logging.
 */
#include "base/record_file.h"

#include "base/file_io.h"
#include "base/log.h"

namespace vorn {

std::vector<Json> read_record_file(std::filesystem::path const& file, std::string_view log_target)
{
    std::vector<Json> records;
    auto text = read_regular_file_if_present(file, max_record_file_bytes);
    if (!text) {
        log_warn(log_target, "Could not read " + file.string() + ": " + text.error().shown());
        return records;
    }
    // An empty inner value means there is no file, which is normal and therefore not logged.
    if (!*text)
        return records;
    auto value = parse_json(**text);
    if (!value || !value->is_array()) {
        log_warn(log_target, "Could not read " + file.string() + ": it holds no list of records");
        return records;
    }
    for (auto& entry : *value)
        if (entry.is_object())
            records.push_back(std::move(entry));
    return records;
}

std::string record_file_text(OrderedJson const& records)
{
    // With the default error handler, dump would throw on invalid UTF-8.
    return records.dump(2, ' ', false, OrderedJson::error_handler_t::replace);
}

Result<void> try_write_record_file(std::filesystem::path const& file, OrderedJson const& records)
{
    if (records.empty() && !path_entry_exists(file))
        return {};
    return write_file_atomic(file, record_file_text(records));
}

void write_record_file(std::filesystem::path const& file, OrderedJson const& records, std::string_view log_target)
{
    if (auto written = try_write_record_file(file, records); !written)
        log_warn(log_target, "Could not write " + file.string() + ": " + written.error().shown());
}

}
