#include <gtest/gtest.h>
#include <QTemporaryDir>

TEST(PlatformBuild, TemporaryFolderWorks)
{
    QTemporaryDir d;
    EXPECT_TRUE(d.isValid());
}
