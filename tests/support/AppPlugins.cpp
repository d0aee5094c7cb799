// The application's tests load Pellora.App's QML beside Pellora.Ui's; the shared user-interface main
// (tests/ui/support/UiTestMain.cpp) imports the latter.
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(Pellora_AppPlugin)
