#pragma once
// The one list of the page's commands (command_table.cpp), handed to the dispatcher.

#include "app/command.h"

#include <span>

namespace vorn {

std::span<CommandSpec const> command_table();

}
