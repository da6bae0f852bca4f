#pragma once
// The framework operations the page may call: names of the form "plugin:<facility>|<operation>"
// (window controls, dialogs, notifications, the opener, process exit and restart, ...), each with
// what the desktop layer does for it. This one table is both the grant list and the desktop's
// list of operations: a name outside it is refused, and the desktop runs a granted name by its
// action alone. The program's own commands are not restricted by this table; only names with the
// "plugin:" prefix are checked against it.

#include <span>
#include <string>
#include <string_view>

namespace vorn {

constexpr std::string_view framework_operation_prefix = "plugin:";

bool is_framework_operation(std::string_view name);

// What the desktop layer does for a granted operation.
enum class FrameworkAction {
    // Window controls: answer null.
    StartDragging,
    ToggleMaximize,
    Minimize,
    // A close request only: the page's close flow answers confirm-close and decides.
    RequestClose,
    // The bridge script's report that confirm-close reached {listeners} listeners.
    CloseHeard,
    // Window queries.
    IsMaximized,
    IsMinimized,
    IsFullscreen,
    IsFocused,
    IsVisible,
    WindowSize,
    ScaleFactor,
    WindowTitle,
    // Application identity.
    AppVersion,
    AppName,
    AppIdentifier,
    FrameworkVersion,
    // Dialogs, notifications, the opener and the clipboard (read only).
    OpenDialog,
    Notify,
    OpenUrl,
    ReadClipboardText,
    ReadClipboardImage,
    // Process control.
    Exit,
    Restart,
    // Fixed answers.
    AnswerTrue,
    AnswerFalse,
    AnswerGranted,
    // Granted, but nothing on this platform needs it (menus, trays and images made by the page,
    // the page-side event registry, ...): answers null.
    Nothing,
};

struct GrantedOperation {
    std::string_view name;
    FrameworkAction action;
};

// The granted operation named exactly name (names are case-sensitive), or null.
GrantedOperation const* find_granted_operation(std::string_view name);

bool is_granted_framework_operation(std::string_view name);

// Every granted operation, for tests and documentation.
std::span<GrantedOperation const> granted_framework_operations();

// "Command {name} not allowed by ACL": a framework operation outside the grant table.
std::string not_allowed_text(std::string_view name);

// "Command {name} not found": a name that is neither a command nor a framework operation.
std::string not_found_text(std::string_view name);

}
