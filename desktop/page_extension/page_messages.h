#pragma once
// The user messages between the program and its web process extension.

namespace vorn::page_messages {

// Program -> page: a batch of the outbox, as (batch's JSON text, output texts beside it).
inline constexpr char const* deliver = "vorn-deliver";
inline constexpr char const* deliver_type = "(sas)";
// Page -> program: the extension is loaded and its page takes deliveries by message.
inline constexpr char const* ready = "vorn-page-extension";

}
