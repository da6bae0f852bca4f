#pragma once
// Hands an address to the system's default handler (the browser, the mail program), without
// blocking the main thread. Only addresses that is_openable_url accepts are ever handed over.

#include "base/result.h"

#include <functional>
#include <string>

namespace vorn::desktop {

// done (may be empty) runs on the main thread once the handler has started or failed.
void open_outside(std::string const& url, std::function<void(Result<void>)> done);

}
