/*
 * Offers the quality presets by index and shows where movies and TV episodes go. The chosen index
 * is seeded from the stored preset name, and the setter refuses numbers outside the list, so the
 * description can use it unchecked. The two folder texts are worked out on each call from the
 * default download folder, not from a folder chosen elsewhere.
 */
#include "app/settings/panes/LibraryPaneModel.hpp"

#include <QDir>

#include "app/catalogue/CatalogueRules.hpp"
#include "app/settings/SettingsRules.hpp"
#include "base/Preferences.hpp"
#include "base/SettingKeys.hpp"
#include "base/XdgFolders.hpp"
#include "core/decisions/QualityProfilePresets.hpp"
#include "ui/TextConversion.hpp"

namespace pellora::app {

namespace {

const std::vector<core::QualityProfileConfig>& presets() { return core::QualityProfilePresets::all(); }

}  // namespace

LibraryPaneModel::LibraryPaneModel(QObject* parent)
    : LibraryPaneModel(base::Preferences::standard(), QDir::homePath(), parent) {}

LibraryPaneModel::LibraryPaneModel(std::shared_ptr<base::Preferences> preferences, QString home, QObject* parent)
    : QObject(parent), m_preferences(std::move(preferences)), m_home(std::move(home)) {
    const core::QualityProfileConfig seeded =
        presetNamed(m_preferences->value(base::SettingKeys::defaultQualityPreset));
    // Matches whole configurations, not names; the loop runs to the end, so of several equal
    // presets the last one wins.
    for (std::size_t i = 0; i < presets().size(); ++i) {
        if (presets()[i] == seeded) m_presetIndex = static_cast<int>(i);
    }
}

QStringList LibraryPaneModel::presetNames() {
    QStringList names;
    for (const auto& preset : presets()) names.push_back(ui::qtext(preset.name));
    return names;
}

void LibraryPaneModel::setPresetIndex(int index) {
    if (index < 0 || index >= static_cast<int>(presets().size())) return;
    // Moving to a preset with equal contents counts as no change: nothing is stored or announced.
    if (index == m_presetIndex ||
        presets()[static_cast<std::size_t>(index)] == presets()[static_cast<std::size_t>(m_presetIndex)])
        return;
    m_presetIndex = index;
    try {
        // Stores the name, which is what the constructor resolves through presetNamed at the next
        // start.
        m_preferences->set(base::SettingKeys::defaultQualityPreset, presets()[static_cast<std::size_t>(index)].name);
    } catch (const std::exception&) {
        // The choice still shows for this run.
    }
    Q_EMIT presetIndexChanged();
}

QString LibraryPaneModel::presetDescription() const {
    // The app:: prefix is needed because the member of the same name would hide the free function.
    return ui::qtext(app::presetDescription(presets()[static_cast<std::size_t>(m_presetIndex)]));
}

QString LibraryPaneModel::moviesFolder() const {
    return abbreviatedPath(base::currentXdgFolders().defaultDownloadFolder() / "Movies", ui::utf8(m_home));
}

QString LibraryPaneModel::tvFolder() const {
    return abbreviatedPath(base::currentXdgFolders().defaultDownloadFolder() / "TV", ui::utf8(m_home));
}

}  // namespace pellora::app
