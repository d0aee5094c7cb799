#pragma once
// The settings window's own state: the pane "settings.tab" names (a write made anywhere switches
// it at once; an unknown tag shows General), and the four preferences of the General pane and
// every pane's advanced switch. Each is a preference, so every instance agrees. Main thread only.

#include <memory>

#include <qqmlintegration.h>
#include <QObject>
#include <QStringList>

#include "ui/Preference.hpp"

namespace pellora::base {
class Preferences;
}

namespace pellora::app {

class SettingsViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QStringList tabTitles READ tabTitles CONSTANT FINAL)
    Q_PROPERTY(QStringList tabSymbols READ tabSymbols CONSTANT FINAL)
    Q_PROPERTY(int tabIndex READ tabIndex WRITE setTabIndex NOTIFY tabIndexChanged FINAL)
    // The appearance picker's choices, and the index among them of the stored one.
    Q_PROPERTY(QStringList appearanceLabels READ appearanceLabels CONSTANT FINAL)
    Q_PROPERTY(int appearanceIndex READ appearanceIndex WRITE setAppearanceIndex NOTIFY appearanceIndexChanged FINAL)
    Q_PROPERTY(bool showAdvanced READ showAdvanced WRITE setShowAdvanced NOTIFY showAdvancedChanged FINAL)
    Q_PROPERTY(bool launchAtLogin READ launchAtLogin WRITE setLaunchAtLogin NOTIFY launchAtLoginChanged FINAL)
    Q_PROPERTY(bool menuBarExtra READ menuBarExtra WRITE setMenuBarExtra NOTIFY menuBarExtraChanged FINAL)
public:
    // Over the standard preferences (QML), or a store of the caller's.
    explicit SettingsViewModel(QObject* parent = nullptr);
    explicit SettingsViewModel(std::shared_ptr<base::Preferences> store, QObject* parent = nullptr);

    static QStringList tabTitles();
    static QStringList tabSymbols();
    int tabIndex() const { return m_tabIndex; }
    // Stores the pane's tag.
    void setTabIndex(int index);
    static QStringList appearanceLabels();
    int appearanceIndex() const { return m_appearanceIndex; }
    void setAppearanceIndex(int index);
    bool showAdvanced() const;
    void setShowAdvanced(bool on);
    bool launchAtLogin() const;
    void setLaunchAtLogin(bool on);
    bool menuBarExtra() const;
    void setMenuBarExtra(bool on);

Q_SIGNALS:
    void tabIndexChanged();
    void appearanceIndexChanged();
    void showAdvancedChanged();
    void launchAtLoginChanged();
    void menuBarExtraChanged();

private:
    void readTab();
    void readAppearance();

    std::shared_ptr<base::Preferences> m_store;
    ui::Preference* m_tab;
    ui::Preference* m_appearance;
    ui::Preference* m_showAdvanced;
    ui::Preference* m_launchAtLogin;
    ui::Preference* m_menuBarExtra;
    int m_tabIndex = 0;
    int m_appearanceIndex = 0;
};

}  // namespace pellora::app
