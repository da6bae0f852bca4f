#pragma once
// What the two abort commands answer once git gave up the merge: the user's changes that the merge
// had put aside are popped; null when they came back (or none were put aside), else the text that
// says where they are.

#include "app/app_state.h"
#include "base/json.h"
#include "base/result.h"

#include <filesystem>

namespace vorn {

class Host;

// Called with the workspace's repository write lock held, after a successful abort.
Result<Json> answer_after_abort(AppState& state, Host& host, std::filesystem::path const& workspace);

}
