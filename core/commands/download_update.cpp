#include "app/app_state.h"
#include "app/host.h"
#include "commands/commands.h"

#include <chrono>

namespace vorn::commands {

namespace {

constexpr std::string_view progress_event = "update-download-progress";
// At most about 20 progress events a second; the chunks in between are added up.
constexpr auto progress_interval = std::chrono::milliseconds(50);

}

namespace {

// Downloads the pending update and verifies its signature; null once both are done. Reports
// progress as update-download-progress events: Started, Progress (summed chunks), Finished.
Result<Json> download_update(CommandContext& ctx, Args const&)
{
    using Clock = std::chrono::steady_clock;
    Host& host = ctx.host;
    uint64_t unreported = 0;
    Clock::time_point last_report {};
    auto report = [&] {
        if (unreported == 0)
            return;
        host.emit(progress_event, Json {{"event", "Progress"}, {"chunk_length", unreported}});
        unreported = 0;
        last_report = Clock::now();
    };
    TRY(ctx.state.updater.download(running_updater_setup(),
        DownloadProgress {
            .started =
                [&](std::optional<uint64_t> length) {
                    host.emit(progress_event, Json {{"event", "Started"}, {"content_length", length ? Json(*length) : Json(nullptr)}});
                    last_report = Clock::now();
                },
            .chunk =
                [&](size_t size) {
                    unreported += size;
                    if (Clock::now() - last_report >= progress_interval)
                        report();
                },
            .finished =
                [&] {
                    report();
                    host.emit(progress_event, Json {{"event", "Finished"}});
                },
        }));
    return Json(nullptr);
}

}

extern constexpr CommandSpec download_update_command {
    .name = "download_update",
    .run_on = RunOn::Worker,
    .handler = &download_update,
    .arguments = {},
};

}
