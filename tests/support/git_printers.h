#pragma once
// Readable test failure output for the git records.

#include "git_ops/file_change.h"

#include <ostream>

namespace vorn {

inline void PrintTo(FileChange const& change, std::ostream* out)
{
    *out << "{" << change.path << ", +" << change.insertions << " -" << change.deletions << ", "
         << status_name(change.status) << (change.committed ? ", committed" : "") << "}";
}

}
