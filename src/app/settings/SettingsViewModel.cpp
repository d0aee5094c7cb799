#include "app/settings/SettingsViewModel.hpp"

#include "app/settings/SettingsRules.hpp"
#include "base/Preferences.hpp"
#include "base/SettingKeys.hpp"

namespace pellora::app {

namespace {

const base::SettingInfo& info(std::string_view key) { return *base::findSetting(key); }

const QStringList kAppearances{QStringLiteral("system"), QStringLiteral("light"), QStringLiteral("dark")};

}  // namespace

SettingsViewModel::SettingsViewModel(QObject* parent) : SettingsViewModel(base::Preferences::standard(), parent) {}

SettingsViewModel::SettingsViewModel(std::shared_ptr<base::Preferences> store, QObject* parent)
    : QObject(parent),
      m_tab(new ui::Preference(store, info(base::SettingKeys::settingsTab.key), this)),
      m_appearance(new ui::Preference(store, info(base::SettingKeys::appearance.key), this)),
      m_showAdvanced(new ui::Preference(store, info(base::SettingKeys::showAdvancedSettings.key), this)),
      m_launchAtLogin(new ui::Preference(store, info(base::SettingKeys::launchAtLogin.key), this)),
      m_menuBarExtra(new ui::Preference(store, info(base::SettingKeys::menuBarExtra.key), this)) {
    readTab();
    readAppearance();
    connect(m_tab, &ui::Preference::valueChanged, this, &SettingsViewModel::readTab);
    connect(m_appearance, &ui::Preference::valueChanged, this, &SettingsViewModel::readAppearance);
    connect(m_showAdvanced, &ui::Preference::valueChanged, this, &SettingsViewModel::showAdvancedChanged);
    connect(m_launchAtLogin, &ui::Preference::valueChanged, this, &SettingsViewModel::launchAtLoginChanged);
    connect(m_menuBarExtra, &ui::Preference::valueChanged, this, &SettingsViewModel::menuBarExtraChanged);
}

QStringList SettingsViewModel::tabTitles() {
    QStringList titles;
    for (const SettingsTab& tab : settingsTabs()) titles.push_back(tab.title);
    return titles;
}

QStringList SettingsViewModel::tabSymbols() {
    QStringList symbols;
    for (const SettingsTab& tab : settingsTabs()) symbols.push_back(tab.systemImage);
    return symbols;
}

void SettingsViewModel::readTab() {
    const int index = settingsTabIndex(m_tab->value().toString());
    if (index == m_tabIndex) return;
    m_tabIndex = index;
    Q_EMIT tabIndexChanged();
}

void SettingsViewModel::setTabIndex(int index) {
    const auto& tabs = settingsTabs();
    if (index < 0 || index >= static_cast<int>(tabs.size())) return;
    m_tab->setValue(tabs[static_cast<std::size_t>(index)].tag);
    readTab();
}

void SettingsViewModel::readAppearance() {
    const int index = std::max<int>(0, static_cast<int>(kAppearances.indexOf(m_appearance->value().toString())));
    if (index == m_appearanceIndex) return;
    m_appearanceIndex = index;
    Q_EMIT appearanceIndexChanged();
}

void SettingsViewModel::setAppearanceIndex(int index) {
    if (index < 0 || index >= kAppearances.size()) return;
    m_appearance->setValue(kAppearances[index]);
    readAppearance();
}

bool SettingsViewModel::showAdvanced() const { return m_showAdvanced->value().toBool(); }
void SettingsViewModel::setShowAdvanced(bool on) {
    if (showAdvanced() != on) m_showAdvanced->setValue(on);
}
bool SettingsViewModel::launchAtLogin() const { return m_launchAtLogin->value().toBool(); }
void SettingsViewModel::setLaunchAtLogin(bool on) {
    if (launchAtLogin() != on) m_launchAtLogin->setValue(on);
}
bool SettingsViewModel::menuBarExtra() const { return m_menuBarExtra->value().toBool(); }
void SettingsViewModel::setMenuBarExtra(bool on) {
    if (menuBarExtra() != on) m_menuBarExtra->setValue(on);
}

}  // namespace pellora::app
