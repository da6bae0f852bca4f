// The entry of every core test program: the process-wide settings the desktop program makes at its
// start, then the tests.

#include "platform/process.h"

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    vorn::ignore_broken_pipe_signal();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
