/*
 * Looks texts up under the "Pellora" context, which translation catalogues must use.
 */
#include "ui/Localized.hpp"

#include <QCoreApplication>

namespace pellora::ui {

QString localized(const char* english) { return QCoreApplication::translate("Pellora", english); }

}  // namespace pellora::ui
