/*
 * Reads a test's file through read_regular_file, passing 1 << 30 (1073741824).
 */
#include "support/whole_file.h"

#include "base/file_io.h"

namespace vorn {

Result<std::string> read_file(std::filesystem::path const& path) { return read_regular_file(path, size_t {1} << 30); }

}
