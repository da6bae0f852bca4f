/*
 * Hands out VORN_VERSION through a function, so callers need only the declaration.
 */
#include "base/app_version.h"

namespace vorn {

char const* app_version() { return VORN_VERSION; }

}
