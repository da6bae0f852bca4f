/*
 * Decides whether a name is a framework operation, whether it is granted and which action belongs
 * to it, and words the two refusals. Everything rests on one constexpr array of names and actions
 * that never changes at run time, so the functions share no mutable state and can be called in
 * whatever order. One search serves both the action lookup and the yes-or-no question, and the
 * whole table is also handed out as a view. The prefix test does not consult the table: a name can
 * be a framework operation and still have no grant, which is the case for the "not allowed" text.
 */
#include "app/framework_grants.h"

#include "base/app_error.h"

#include <algorithm>
#include <array>

namespace vorn {

namespace {

// The borderless window needs its four controls (close, minimize, start_dragging,
// toggle_maximize) besides the read-only queries; every other window operation that changes the
// window (maximize, set_title, hide, set_size, ...) stays refused.
constexpr auto grants = std::to_array<GrantedOperation>({
    // window
    {"plugin:window|available_monitors", FrameworkAction::Nothing},
    {"plugin:window|close", FrameworkAction::RequestClose},
    {"plugin:window|current_monitor", FrameworkAction::Nothing},
    {"plugin:window|cursor_position", FrameworkAction::Nothing},
    {"plugin:window|get_all_windows", FrameworkAction::Nothing},
    {"plugin:window|inner_position", FrameworkAction::Nothing},
    {"plugin:window|inner_size", FrameworkAction::WindowSize},
    {"plugin:window|internal_close_heard", FrameworkAction::CloseHeard},
    {"plugin:window|internal_toggle_maximize", FrameworkAction::ToggleMaximize},
    {"plugin:window|is_always_on_top", FrameworkAction::AnswerFalse},
    {"plugin:window|is_closable", FrameworkAction::AnswerTrue},
    {"plugin:window|is_decorated", FrameworkAction::AnswerFalse},
    {"plugin:window|is_enabled", FrameworkAction::AnswerTrue},
    {"plugin:window|is_focused", FrameworkAction::IsFocused},
    {"plugin:window|is_fullscreen", FrameworkAction::IsFullscreen},
    {"plugin:window|is_maximizable", FrameworkAction::AnswerTrue},
    {"plugin:window|is_maximized", FrameworkAction::IsMaximized},
    {"plugin:window|is_minimizable", FrameworkAction::AnswerTrue},
    {"plugin:window|is_minimized", FrameworkAction::IsMinimized},
    {"plugin:window|is_resizable", FrameworkAction::AnswerTrue},
    {"plugin:window|is_visible", FrameworkAction::IsVisible},
    {"plugin:window|minimize", FrameworkAction::Minimize},
    {"plugin:window|monitor_from_point", FrameworkAction::Nothing},
    {"plugin:window|outer_position", FrameworkAction::Nothing},
    {"plugin:window|outer_size", FrameworkAction::WindowSize},
    {"plugin:window|primary_monitor", FrameworkAction::Nothing},
    {"plugin:window|scale_factor", FrameworkAction::ScaleFactor},
    {"plugin:window|start_dragging", FrameworkAction::StartDragging},
    {"plugin:window|theme", FrameworkAction::Nothing},
    {"plugin:window|title", FrameworkAction::WindowTitle},
    {"plugin:window|toggle_maximize", FrameworkAction::ToggleMaximize},
    // webview
    {"plugin:webview|get_all_webviews", FrameworkAction::Nothing},
    {"plugin:webview|internal_toggle_devtools", FrameworkAction::Nothing},
    {"plugin:webview|webview_position", FrameworkAction::Nothing},
    {"plugin:webview|webview_size", FrameworkAction::Nothing},
    // app
    {"plugin:app|bundle_type", FrameworkAction::Nothing},
    {"plugin:app|framework_version", FrameworkAction::FrameworkVersion},
    {"plugin:app|identifier", FrameworkAction::AppIdentifier},
    {"plugin:app|name", FrameworkAction::AppName},
    {"plugin:app|register_listener", FrameworkAction::Nothing},
    {"plugin:app|remove_listener", FrameworkAction::Nothing},
    {"plugin:app|version", FrameworkAction::AppVersion},
    // event
    {"plugin:event|emit", FrameworkAction::Nothing},
    {"plugin:event|emit_to", FrameworkAction::Nothing},
    {"plugin:event|listen", FrameworkAction::Nothing},
    {"plugin:event|unlisten", FrameworkAction::Nothing},
    // image
    {"plugin:image|from_bytes", FrameworkAction::Nothing},
    {"plugin:image|from_path", FrameworkAction::Nothing},
    {"plugin:image|new", FrameworkAction::Nothing},
    {"plugin:image|rgba", FrameworkAction::Nothing},
    {"plugin:image|size", FrameworkAction::Nothing},
    // menu
    {"plugin:menu|append", FrameworkAction::Nothing},
    {"plugin:menu|create_default", FrameworkAction::Nothing},
    {"plugin:menu|get", FrameworkAction::Nothing},
    {"plugin:menu|insert", FrameworkAction::Nothing},
    {"plugin:menu|is_checked", FrameworkAction::Nothing},
    {"plugin:menu|is_enabled", FrameworkAction::Nothing},
    {"plugin:menu|items", FrameworkAction::Nothing},
    {"plugin:menu|new", FrameworkAction::Nothing},
    {"plugin:menu|popup", FrameworkAction::Nothing},
    {"plugin:menu|prepend", FrameworkAction::Nothing},
    {"plugin:menu|remove", FrameworkAction::Nothing},
    {"plugin:menu|remove_at", FrameworkAction::Nothing},
    {"plugin:menu|set_accelerator", FrameworkAction::Nothing},
    {"plugin:menu|set_as_app_menu", FrameworkAction::Nothing},
    {"plugin:menu|set_as_help_menu_for_nsapp", FrameworkAction::Nothing},
    {"plugin:menu|set_as_window_menu", FrameworkAction::Nothing},
    {"plugin:menu|set_as_windows_menu_for_nsapp", FrameworkAction::Nothing},
    {"plugin:menu|set_checked", FrameworkAction::Nothing},
    {"plugin:menu|set_enabled", FrameworkAction::Nothing},
    {"plugin:menu|set_icon", FrameworkAction::Nothing},
    {"plugin:menu|set_text", FrameworkAction::Nothing},
    {"plugin:menu|text", FrameworkAction::Nothing},
    // path
    {"plugin:path|basename", FrameworkAction::Nothing},
    {"plugin:path|dirname", FrameworkAction::Nothing},
    {"plugin:path|extname", FrameworkAction::Nothing},
    {"plugin:path|is_absolute", FrameworkAction::Nothing},
    {"plugin:path|join", FrameworkAction::Nothing},
    {"plugin:path|normalize", FrameworkAction::Nothing},
    {"plugin:path|resolve", FrameworkAction::Nothing},
    {"plugin:path|resolve_directory", FrameworkAction::Nothing},
    // resources
    {"plugin:resources|close", FrameworkAction::Nothing},
    // tray
    {"plugin:tray|get_by_id", FrameworkAction::Nothing},
    {"plugin:tray|new", FrameworkAction::Nothing},
    {"plugin:tray|remove_by_id", FrameworkAction::Nothing},
    {"plugin:tray|set_icon", FrameworkAction::Nothing},
    {"plugin:tray|set_icon_as_template", FrameworkAction::Nothing},
    {"plugin:tray|set_menu", FrameworkAction::Nothing},
    {"plugin:tray|set_show_menu_on_left_click", FrameworkAction::Nothing},
    {"plugin:tray|set_temp_dir_path", FrameworkAction::Nothing},
    {"plugin:tray|set_title", FrameworkAction::Nothing},
    {"plugin:tray|set_tooltip", FrameworkAction::Nothing},
    {"plugin:tray|set_visible", FrameworkAction::Nothing},
    // clipboard: read only, for the terminal's Paste (the web view's own read waits for a second
    // confirmation by the user)
    {"plugin:clipboard-manager|read_image", FrameworkAction::ReadClipboardImage},
    {"plugin:clipboard-manager|read_text", FrameworkAction::ReadClipboardText},
    // dialog
    {"plugin:dialog|ask", FrameworkAction::Nothing},
    {"plugin:dialog|confirm", FrameworkAction::Nothing},
    {"plugin:dialog|message", FrameworkAction::Nothing},
    {"plugin:dialog|open", FrameworkAction::OpenDialog},
    {"plugin:dialog|save", FrameworkAction::Nothing},
    // notification
    {"plugin:notification|batch", FrameworkAction::Nothing},
    {"plugin:notification|cancel", FrameworkAction::Nothing},
    {"plugin:notification|check_permissions", FrameworkAction::Nothing},
    {"plugin:notification|create_channel", FrameworkAction::Nothing},
    {"plugin:notification|delete_channel", FrameworkAction::Nothing},
    {"plugin:notification|get_active", FrameworkAction::Nothing},
    {"plugin:notification|get_pending", FrameworkAction::Nothing},
    {"plugin:notification|is_permission_granted", FrameworkAction::AnswerTrue},
    {"plugin:notification|list_channels", FrameworkAction::Nothing},
    {"plugin:notification|notify", FrameworkAction::Notify},
    {"plugin:notification|permission_state", FrameworkAction::AnswerGranted},
    {"plugin:notification|register_action_types", FrameworkAction::Nothing},
    {"plugin:notification|register_listener", FrameworkAction::Nothing},
    {"plugin:notification|remove_active", FrameworkAction::Nothing},
    {"plugin:notification|request_permission", FrameworkAction::AnswerGranted},
    {"plugin:notification|show", FrameworkAction::Nothing},
    // opener (its addresses are checked again by is_openable_url)
    {"plugin:opener|open_url", FrameworkAction::OpenUrl},
    {"plugin:opener|reveal_item_in_dir", FrameworkAction::Nothing},
    // process
    {"plugin:process|exit", FrameworkAction::Exit},
    {"plugin:process|restart", FrameworkAction::Restart},
    // updater
    {"plugin:updater|check", FrameworkAction::Nothing},
    {"plugin:updater|download", FrameworkAction::Nothing},
    {"plugin:updater|download_and_install", FrameworkAction::Nothing},
    {"plugin:updater|install", FrameworkAction::Nothing},
});

}

// Looks at the prefix alone: "plugin:window|hide" and even a bare "plugin:" give true though the
// table holds neither, while "Plugin:window|close" gives false because case counts. True therefore
// means that the table applies to the name, not that the call may run. Each table entry has to
// start with the prefix, since one without it would be found by the search but never be classed as
// a framework operation here.
bool is_framework_operation(std::string_view name) { return name.starts_with(framework_operation_prefix); }

// Hands back the table's own entry, so the caller gets the grant and its action in one step and
// must not free the pointer. "plugin:window|close" gives the entry with RequestClose;
// "plugin:window|hide" gives null, so test the pointer before reading the action. An entry whose
// action is Nothing still gives a pointer: null means refused, Nothing means granted.
GrantedOperation const* find_granted_operation(std::string_view name)
{
    // Compares whole names by length and characters, so "plugin:menu|set" does not match
    // "plugin:menu|set_text" and an empty name matches no entry. The scan runs from the top and
    // relies on no sort order, so a new entry can go into whichever group suits it. If a name were
    // entered twice, the first entry would win and the action of the second would never be used.
    auto found = std::find_if(grants.begin(), grants.end(), [&](auto const& grant) { return grant.name == name; });
    // end() points past the last entry and must not be dereferenced, so a miss becomes null first.
    // The array has static storage, so the address stays valid after the call.
    return found == grants.end() ? nullptr : &*found;
}

// Uses the same search as the action lookup, so the two cannot disagree about a name. The
// program's own commands give false here too, because the table does not hold them; ask
// is_framework_operation first, or such a command would look refused.
bool is_granted_framework_operation(std::string_view name) { return find_granted_operation(name) != nullptr; }

// A view of the table in its written order, not a copy; its entries are const, so a caller cannot
// change a grant. std::to_array works out the length, so an added entry shows up here with no
// count to update.
std::span<GrantedOperation const> granted_framework_operations() { return grants; }

// Only words the refusal and does not look in the table: the caller must already know that the
// name has the prefix and no grant. Given a granted name it would still say "not allowed".
std::string not_allowed_text(std::string_view name)
{
    // The name goes through shown_argument instead of straight into the text; not_found_text does
    // the same, so both messages show a name alike.
    return "Command " + shown_argument(name) + " not allowed by ACL";
}

// Meant for a name without the prefix that is no command either, which the caller has to
// establish, as nothing is checked here. The separate wording lets a reader tell a misspelt
// command from an operation that exists in the framework's naming but has no grant.
std::string not_found_text(std::string_view name) { return "Command " + shown_argument(name) + " not found"; }

}
