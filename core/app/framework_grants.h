#pragma once
// The framework operations the page may call: names of the form "plugin:<facility>|<operation>"
// (window controls, dialogs, notifications, the opener, process exit and restart, ...). The
// program's own commands are not restricted by this table; only names with the "plugin:" prefix
// are checked against it.

#include <span>
#include <string>
#include <string_view>

namespace vorn {

constexpr std::string_view framework_operation_prefix = "plugin:";

bool is_framework_operation(std::string_view name);

// True when name is exactly one of the granted operations (names are case-sensitive).
bool is_granted_framework_operation(std::string_view name);

// Every granted operation name, for tests and documentation.
std::span<std::string_view const> granted_framework_operations();

// "Command {name} not allowed by ACL": a framework operation outside the grant table.
std::string not_allowed_text(std::string_view name);

// "Command {name} not found": a name that is neither a command nor a framework operation.
std::string not_found_text(std::string_view name);

}
