/*
 * Backs the settings window's controls with five stored preferences. The tab and appearance
 * indexes are cached: they are worked out from the store at construction, after each change notice
 * and straight after a setter writes, and are announced only when the number moves. The three
 * switches cache nothing; they read the preference on each call and pass its change signal on as
 * their own.
 */
#include "app/settings/SettingsViewModel.hpp"

#include "app/settings/SettingsRules.hpp"
#include "base/Preferences.hpp"
#include "base/SettingKeys.hpp"
#include "ui/Localized.hpp"
#include "ui/TextConversion.hpp"
#include "ui/design/Appearance.hpp"

namespace pellora::app {

SettingsViewModel::SettingsViewModel(QObject* parent) : SettingsViewModel(base::Preferences::standard(), parent) {}

SettingsViewModel::SettingsViewModel(std::shared_ptr<base::Preferences> store, QObject* parent)
    : QObject(parent),
      m_store(store),
      m_tab(new ui::Preference(store, base::SettingKeys::settingsTab, this)),
      m_appearance(new ui::Preference(store, base::SettingKeys::appearance, this)),
      m_showAdvanced(new ui::Preference(store, base::SettingKeys::showAdvancedSettings, this)),
      m_launchAtLogin(new ui::Preference(store, base::SettingKeys::launchAtLogin, this)),
      m_menuBarExtra(new ui::Preference(store, base::SettingKeys::menuBarExtra, this)) {
    // Both indexes are filled before the connections below exist, so the object starts out
    // agreeing with the store and later writes reach it through valueChanged.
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
    // A single setTabIndex call can arrive here twice, through valueChanged and through the direct
    // call; this test lets the second pass end without another signal.
    if (index == m_tabIndex) return;
    m_tabIndex = index;
    Q_EMIT tabIndexChanged();
}

void SettingsViewModel::setTabIndex(int index) {
    const auto& tabs = settingsTabs();
    // An index outside the list, such as -1, leaves both the stored tag and the shown pane as they
    // were.
    if (index < 0 || index >= static_cast<int>(tabs.size())) return;
    m_tab->setValue(tabs[static_cast<std::size_t>(index)].tag);
    readTab();
}

QStringList SettingsViewModel::appearanceLabels() {
    QStringList labels;
    for (const ui::AppearanceRow& row : ui::appearanceRows()) labels.push_back(ui::localized(row.label));
    return labels;
}

void SettingsViewModel::readAppearance() {
    const ui::AppearanceChoice choice = ui::storedAppearance(m_store.get());
    const auto rows = ui::appearanceRows();
    // The index is the position of the stored choice in appearanceRows(), the same list that
    // supplies the labels, so label and index agree as long as both walk it in the same order.
    int index = 0;
    while (index < static_cast<int>(rows.size()) && rows[static_cast<std::size_t>(index)].choice != choice) ++index;
    if (index == m_appearanceIndex) return;
    m_appearanceIndex = index;
    Q_EMIT appearanceIndexChanged();
}

void SettingsViewModel::setAppearanceIndex(int index) {
    const auto rows = ui::appearanceRows();
    if (index < 0 || index >= static_cast<int>(rows.size())) return;
    // The row's raw text is stored rather than its position, so a stored choice keeps its meaning
    // if the rows are reordered.
    m_appearance->setValue(ui::qtext(rows[static_cast<std::size_t>(index)].raw));
    readAppearance();
}

bool SettingsViewModel::showAdvanced() const { return m_showAdvanced->value().toBool(); }
void SettingsViewModel::setShowAdvanced(bool on) {
    // Writing only on a difference keeps a control that hands back the value it just read from
    // causing a store write.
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
