#include "app/settings/panes/MetadataPaneModel.hpp"

#include <QPointer>

#include "app/display/FailureText.hpp"
#include "app/settings/SettingsRules.hpp"
#include "base/text/Text.hpp"
#include "core/records/SecretStore.hpp"
#include "ui/Localized.hpp"
#include "ui/ShownText.hpp"
#include "ui/TextConversion.hpp"

namespace pellora::app {

MetadataPaneModel::MetadataPaneModel(QObject* parent) : SettingsPaneModel(parent) {}

MetadataPaneModel::~MetadataPaneModel() { QObject::disconnect(m_keyObserver); }

void MetadataPaneModel::servicesDidChange() {
    QObject::disconnect(m_keyObserver);
    if (services()) {
        m_keyObserver = QObject::connect(services().get(), &SettingsServices::hasMetadataKeyChanged, this, [this] {
            Q_EMIT hasStoredKeyChanged();
            Q_EMIT stateChanged();
        });
    }
    Q_EMIT hasStoredKeyChanged();
    Q_EMIT stateChanged();
}

void MetadataPaneModel::setKey(const QString& key) {
    if (m_key == key) return;
    m_key = key;
    Q_EMIT keyChanged();
    Q_EMIT stateChanged();
}

bool MetadataPaneModel::hasStoredKey() const { return services() && services()->hasMetadataKey(); }

QString MetadataPaneModel::keyPrompt() const {
    return hasStoredKey() ? ui::localized("Key saved") : ui::localized("Paste your TMDB key");
}

// Deliberately untrimmed: a field holding only spaces may be tested.
bool MetadataPaneModel::canTest() const { return !m_isTesting && (!m_key.isEmpty() || hasStoredKey()); }

bool MetadataPaneModel::canSave() const { return !m_isSaving && !blankSpacesAndTabs(ui::utf8(m_key)); }

QString MetadataPaneModel::saveError() const { return m_saveError ? ui::redactedForDisplay(*m_saveError) : QString(); }

QUrl MetadataPaneModel::keyPage() { return QUrl(QStringLiteral("https://www.themoviedb.org/settings/api")); }

void MetadataPaneModel::test() {
    if (!services() || !canTest()) return;
    m_isTesting = true;
    m_result.reset();
    Q_EMIT stateChanged();
    const std::string typed = ui::utf8(m_key);
    detach(runTest(QPointer<MetadataPaneModel>(this), services(), std::string(base::trimSpacesAndTabs(typed))));
}

asio::awaitable<void> MetadataPaneModel::runTest(QPointer<MetadataPaneModel> self,
                                                 std::shared_ptr<SettingsServices> settings, std::string trimmed) {
    std::string key = std::move(trimmed);
    if (key.empty()) key = (co_await settings->secret(core::kMetadataCredentialAccount)).value_or(std::string());
    const ConnectionResult result = co_await settings->testMetadataKey(std::move(key));
    if (!self) co_return;
    self->m_result = result;
    self->m_isTesting = false;
    Q_EMIT self->stateChanged();
}

void MetadataPaneModel::save() {
    if (!services() || !canSave()) return;
    m_isSaving = true;
    Q_EMIT stateChanged();
    detach(runSave(QPointer<MetadataPaneModel>(this), services(), ui::utf8(m_key), false));
}

void MetadataPaneModel::remove() {
    if (!services() || m_isSaving) return;
    m_isSaving = true;
    m_result.reset();
    Q_EMIT stateChanged();
    detach(runSave(QPointer<MetadataPaneModel>(this), services(), std::string(), true));
}

asio::awaitable<void> MetadataPaneModel::runSave(QPointer<MetadataPaneModel> self,
                                                 std::shared_ptr<SettingsServices> settings, std::string key,
                                                 bool removing) {
    std::exception_ptr failure;
    try {
        co_await settings->saveMetadataKey(std::move(key));
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) co_return;
    self->m_isSaving = false;
    if (removing) {
        // A failed removal is silent: the stored key, and the Remove button, stay.
        Q_EMIT self->stateChanged();
        co_return;
    }
    if (failure) {
        self->m_saveError = shownFailureSentence(failure, ui::localized("Couldn't save the key. Try again."));
    } else {
        self->m_saveError.reset();
        self->m_result = ConnectionResult{true, ui::utf8(ui::localized("Key saved."))};
        self->setKey(QString());
    }
    Q_EMIT self->stateChanged();
}

}  // namespace pellora::app
