// The user-interface tests run on an offscreen QGuiApplication under en_US, with a main context for
// the main executor. (This main replaces the shared one of tests/support.)
#include <clocale>
#include <cstdlib>

#include <QtQml/qqmlextensionplugin.h>
#include <QGuiApplication>
#include <QLocale>

#include <gtest/gtest.h>

#include "ui/MainExecutor.hpp"
#include "ui/window/UiSetup.hpp"

Q_IMPORT_QML_PLUGIN(Pellora_UiPlugin)

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ::setenv("LANG", "en_US.UTF-8", 1);
    ::setenv("LC_ALL", "en_US.UTF-8", 1);
    ::setenv("PELLORA_TEST", "1", 1);
    ::setenv("QT_QUICK_BACKEND", "software", 0);
    QGuiApplication app(argc, argv);
    if (std::setlocale(LC_ALL, "en_US.UTF-8") == nullptr) std::setlocale(LC_ALL, "C.UTF-8");
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    pellora::ui::installApplicationLook();
    pellora::ui::MainContext mainContext;
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
