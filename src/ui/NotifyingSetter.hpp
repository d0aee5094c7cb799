#pragma once
// The compare-then-emit setter every view-model property uses: a value equal to the stored one
// changes nothing and emits nothing, so bindings re-evaluate only on a real change. Main thread
// (the owner's thread).

#include <functional>
#include <utility>

#include <QObject>

namespace pellora::ui {

// Stores `value` in `field` and emits `changed` on `owner` when the two differ; true when it did.
template <typename Owner, typename Field, typename Value, typename Signal>
bool setNotifying(Owner* owner, Field& field, Value&& value, Signal changed) {
    if (field == value) return false;
    field = std::forward<Value>(value);
    Q_EMIT std::invoke(changed, owner);
    return true;
}

}  // namespace pellora::ui
