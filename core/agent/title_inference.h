#pragma once
// A short sidebar title for an agent's first task, written by the claude program. Every failure
// is silent towards the page: no event is sent.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace vorn {

class Host;

// The prompt with the first 200 characters of the message.
std::string build_title_prompt(std::string_view message);

// The first line of the reply, without surrounding quotes, apostrophes and a "Title:" lead-in;
// longer than 50 bytes it is cut (at the last blank when that keeps 11 bytes or more) and "…"
// added. nullopt when nothing is left.
std::optional<std::string> clean_title_reply(std::string_view reply);

// Runs claude -p with the prompt on the calling thread (a worker) and emits at most one
// "agent-event" {"type": "TitleInferred", "title": ...}. A run that passes the time limit is
// killed with its process group.
void run_title_inference(Host& host, std::string const& agent_id, std::string_view message,
    std::chrono::milliseconds time_limit = std::chrono::seconds(15));

}
