#pragma once
// The version this program was built as ("0.1.5"). Every use reads it here, so it stands in the
// program once.

namespace vorn {

char const* app_version();

}
