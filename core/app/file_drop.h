#pragma once
// Files dropped on the web view. WebKitGTK hands the page File objects that carry no path, so the
// desktop layer reads the dropped paths from GTK's drag data and reports them to the page with
// the drop position (event "file-drop", docs/bridge.md). GTK tells of one drag in three kinds of
// signal whose order varies: pointer motion, the drag's data (which WebKit requests while the
// pointer moves, or only after the drop) and the drop. This tracker pairs them, without GTK, so
// the pairing is tested headless.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vorn {

struct FileDrop {
    std::vector<std::string> paths;
    // The drop position in the web view, in CSS pixels.
    int x = 0;
    int y = 0;
};

class FileDropTracker {
public:
    // `drag` names one drag (the address of GTK's drag context); a different value starts anew.
    void motion(std::uintptr_t drag);
    // The local file paths found in one piece of the drag's data; empty for data without files.
    std::optional<FileDrop> data_received(std::uintptr_t drag, std::vector<std::string> paths);
    std::optional<FileDrop> dropped(std::uintptr_t drag, int x, int y);

private:
    void start(std::uintptr_t drag);
    std::optional<FileDrop> report_when_complete();

    std::uintptr_t m_drag = 0;
    std::vector<std::string> m_paths;
    std::optional<FileDrop> m_drop;
    bool m_reported = false;
};

}
