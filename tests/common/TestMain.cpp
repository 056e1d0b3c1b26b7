#include <QCoreApplication>

#include <gtest/gtest.h>

#include "tests/common/TestEnvironment.h"

#include <cstdio>
#include <memory>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    // Every test binary works in private XDG folders, never the user's real ones.
    auto environment = std::make_unique<TestEnvironment>();
    const int result = RUN_ALL_TESTS();
    environment.reset();
    // Tests keep their application object in a function-local static; destroying it among the
    // other exit-time destructors touches Qt objects already gone. Leave without them, after the
    // leak check that exit would have run.
#if defined(__SANITIZE_ADDRESS__)
    if (__lsan_do_recoverable_leak_check() != 0)
        _exit(1);
#endif
    std::fflush(stdout);
    std::fflush(stderr);
    _exit(result);
}
