/*
 * Gets a title from one blocking run of the claude program and sends it to the page as an event.
 * The start of the message goes into a fixed prompt, and the reply is reduced to one short line.
 * The outcomes of the run are tested in turn, and each failure is logged and ends the work, so the
 * caller is not told whether a title was sent.
 */
#include "agent/title_inference.h"

#include "agent/text_cleanup.h"
#include "base/log.h"
#include "platform/process.h"
#include "terminal/pty_event.h"

namespace vorn {

namespace {

constexpr std::string_view log_target = "vorn_lib::commands";
// This limit counts code points while the title's counts bytes: 200 accented letters can take 400
// bytes.
constexpr size_t message_characters = 200;
constexpr size_t title_bytes = 50;
// A cut at a blank is used only when it keeps at least this many bytes.
constexpr size_t shortest_word_cut = 11;

constexpr std::string_view title_prompt_head = "Generate a concise sidebar title for this coding task.\n"
                                               "Rules:\n"
                                               "- 3-6 words maximum\n"
                                               "- Sentence case (capitalize only first word and proper nouns)\n"
                                               "- No punctuation, quotes, or special formatting\n"
                                               "- No lead-in like \"Title:\" or \"Here's a title\"\n"
                                               "- Capture the core task, not implementation details\n"
                                               "\n"
                                               "Examples:\n"
                                               "- Fix mobile login button\n"
                                               "- Add dark mode support\n"
                                               "- Refactor auth middleware\n"
                                               "- Update README installation steps\n"
                                               "\n"
                                               "User message: ";
constexpr std::string_view title_prompt_tail = "\n\nReply with ONLY the title, nothing else.";

// Removes every repeat of c, and each end by itself, so a quote without a partner goes too.
std::string_view trim_char(std::string_view text, char c)
{
    while (!text.empty() && text.front() == c)
        text.remove_prefix(1);
    while (!text.empty() && text.back() == c)
        text.remove_suffix(1);
    return text;
}

}

std::string build_title_prompt(std::string_view message)
{
    std::string prompt(title_prompt_head);
    prompt += first_code_points(message, message_characters);
    prompt += title_prompt_tail;
    return prompt;
}

std::optional<std::string> clean_title_reply(std::string_view reply)
{
    // Trimming comes before the first line is taken; otherwise a reply that starts with a line
    // break would give an empty title.
    auto text = trim_unicode(reply);
    if (text.empty())
        return std::nullopt;
    text = text.substr(0, text.find('\n'));
    if (!text.empty() && text.back() == '\r')
        text.remove_suffix(1);
    text = trim_unicode(text);
    // Double quotes go before apostrophes, so "'Fix login'" loses both layers.
    text = trim_char(text, '"');
    text = trim_char(text, '\'');
    text = trim_unicode(text);
    // Both spellings are six bytes long. The test comes after the quotes are gone, so a lead-in
    // inside them is found as well.
    if (text.starts_with("Title:") || text.starts_with("title:"))
        text = trim_unicode(text.substr(6));
    if (text.empty())
        return std::nullopt;
    if (text.size() <= title_bytes)
        return std::string(text);

    auto head = text.substr(0, title_bytes);
    // The blank's index is also the number of bytes kept: a last blank at 47 leaves 47 bytes. The
    // ellipsis comes on top of the limit.
    auto blank = head.rfind(' ');
    if (blank != std::string_view::npos && blank >= shortest_word_cut)
        return std::string(head.substr(0, blank)) + "\u2026";
    // Never cut inside a character: step back to the start of the one the 50th byte is in.
    size_t cut = title_bytes;
    // The text is longer than 50 bytes here, so text[cut] exists. If a two-byte character fills
    // bytes 49 and 50, the cut moves back to 49 and leaves it out whole.
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
        --cut;
    return std::string(text.substr(0, cut)) + "\u2026";
}

void run_title_inference(Host& host, std::string const& agent_id, std::string_view message, std::chrono::milliseconds time_limit)
{
    auto output = run_process(ProcessSpec {"claude", {"-p", build_title_prompt(message)}, {}, {}, std::nullopt, time_limit});
    if (!output) {
        log_warn(log_target, "Title inference spawn failed for agent " + agent_id + ": " + output.error().detail);
        return;
    }
    // Tested before the exit code, so that a run stopped by the time limit is logged as a timeout
    // and not as a failed exit.
    if (output->timed_out) {
        log_warn(log_target, "Title inference timed out for agent " + agent_id);
        return;
    }
    if (output->exit_code != 0) {
        log_warn(log_target, "Title inference failed for agent " + agent_id + " (exit " + std::to_string(output->exit_code) + ")");
        return;
    }
    auto title = clean_title_reply(output->stdout_text);
    // An empty reply from a run that otherwise succeeded is logged at debug level only.
    if (!title) {
        log_debug(log_target, "Title inference returned empty for agent " + agent_id);
        return;
    }
    log_info(log_target, "Title inferred for agent " + agent_id + ": " + *title);
    emit_pty_event(host, agent_id, TitleInferred {*title});
}

}
