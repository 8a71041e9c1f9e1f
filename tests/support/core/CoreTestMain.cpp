// Main of the headless tests: an application object of Qt Core only, so that
// nothing in the test needs (or links) Qt Gui or Widgets.
#include <QCoreApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    QCoreApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
