#include <QCoreApplication>

#include <gtest/gtest.h>

#include "TestEnvironment.h"

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    // Every test binary works in private XDG folders, never the user's real ones.
    TestEnvironment::installProcessWide();
    return RUN_ALL_TESTS();
}
