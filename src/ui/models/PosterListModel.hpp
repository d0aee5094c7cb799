#pragma once
// The posters of a grid or shelf as a keyed list model: one row per PosterItem, keyed by its id,
// with one role per drawn field and the card's derived values (corner badge, watch bar, subtitle
// line), so a changed download fraction redraws only what shows it. It also answers the cards'
// context menus from the owner's actions function, built anew each time a menu opens. Main thread.

#include <functional>
#include <vector>

#include <qqmlintegration.h>
#include <QVariantList>

#include "ui/models/ArtworkValue.hpp"
#include "ui/models/DisplayModels.hpp"
#include "ui/models/KeyedListModel.hpp"

namespace pellora::ui {

// {text, spoken, uhd, hdr, remux}: what a quality badge draws; undefined when absent.
QVariant qualityValue(const std::optional<Quality>& quality);
QString availabilityName(Availability availability);
QString watchKindName(const WatchState& watch);

class PosterListModel : public pellora::ui::KeyedListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Poster lists are filled by view models")
    Q_PROPERTY(bool hasActions READ hasActions NOTIFY hasActionsChanged FINAL)
public:
    using Actions = std::function<std::vector<PosterAction>(const PosterItem&)>;

    explicit PosterListModel(QObject* parent = nullptr);
    ~PosterListModel() override;

    // The items with their rows and the steps from the rows of `base` to them, made ahead: a large
    // list is prepared on another thread and only brought into the model on the main thread.
    struct Prepared {
        // The items kept (the first of each id), in order.
        std::vector<PosterItem> items;
        Change change;
    };
    // Pure: any thread.
    static Prepared prepare(std::vector<PosterItem> items, Base base);
    void setPrepared(Prepared prepared);
    void setItems(std::vector<PosterItem> items) { setPrepared(prepare(std::move(items), base())); }
    const std::vector<PosterItem>& items() const { return m_items; }
    const PosterItem* item(const QString& id) const;

    // Absent: cards have no context menu and no actions.
    void setActions(Actions actions);
    bool hasActions() const { return static_cast<bool>(m_actions); }
    // [{id, title, systemImage, isDestructive}] of an item, in the owner's order.
    Q_INVOKABLE QVariantList actionsFor(const QString& itemId) const;
    // Runs the handler of one action of an item; unknown ids do nothing.
    Q_INVOKABLE void trigger(const QString& itemId, const QString& actionId) const;

Q_SIGNALS:
    void hasActionsChanged();

private:
    std::vector<PosterItem> m_items;
    Actions m_actions;
};

}  // namespace pellora::ui
