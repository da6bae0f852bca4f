#include "support/app_fixture.h"

#include "commands/commands.h"

#include <future>
#include <gtest/gtest.h>

namespace vorn::test {

AppFixture::AppFixture()
{
    auto session = SessionManager::create();
    if (!session)
        throw std::runtime_error(session.error().shown());
    state = std::make_unique<AppState>(std::move(*session));
    pool = std::make_unique<WorkerPool>();
    dispatcher = dispatcher_on(*pool);
}

AppFixture::~AppFixture()
{
    // Let running jobs finish before the state they use goes away. A spawn-request task a test
    // started ends when the exit channel closes, as it does when the program shuts down.
    state->exit_channel->close();
    dispatcher.reset();
    pool.reset();
}

std::unique_ptr<Dispatcher> AppFixture::dispatcher_on(WorkerPool& workers)
{
    return std::make_unique<Dispatcher>(*state, host, workers, command_table());
}

CallResult AppFixture::call(std::string const& command, Json args, int timeout_ms)
{
    auto promise = std::make_shared<std::promise<CallResult>>();
    auto future = promise->get_future();
    bool found = dispatcher->dispatch(command, std::move(args), [promise](bool ok, Json value) {
        promise->set_value(CallResult {true, ok, std::move(value)});
    });
    if (!found)
        return CallResult {false, false, Json("Command " + command + " not found")};
    if (future.wait_for(std::chrono::milliseconds(timeout_ms)) != std::future_status::ready) {
        ADD_FAILURE() << command << " did not answer within " << timeout_ms << " ms";
        return CallResult {true, false, Json("timeout")};
    }
    return future.get();
}

}
