#include "app/file_drop.h"

namespace vorn {

void FileDropTracker::start(std::uintptr_t drag)
{
    m_drag = drag;
    m_paths.clear();
    m_drop.reset();
    m_reported = false;
}

void FileDropTracker::motion(std::uintptr_t drag)
{
    // The pointer moves only before a drop: after one, this is a new drag, even when GTK reuses
    // the address of the last drag's context.
    if (drag != m_drag || m_drop)
        start(drag);
}

std::optional<FileDrop> FileDropTracker::data_received(std::uintptr_t drag, std::vector<std::string> paths)
{
    if (drag != m_drag)
        start(drag);
    // The same drag offers other targets too (plain text, WebKit's own); only files count.
    if (paths.empty() || !m_paths.empty())
        return report_when_complete();
    m_paths = std::move(paths);
    return report_when_complete();
}

std::optional<FileDrop> FileDropTracker::dropped(std::uintptr_t drag, int x, int y)
{
    if (drag != m_drag || m_drop)
        start(drag);
    m_drop = FileDrop {.paths = {}, .x = x, .y = y};
    return report_when_complete();
}

std::optional<FileDrop> FileDropTracker::report_when_complete()
{
    if (m_reported || !m_drop || m_paths.empty())
        return std::nullopt;
    m_reported = true;
    return FileDrop {.paths = m_paths, .x = m_drop->x, .y = m_drop->y};
}

}
