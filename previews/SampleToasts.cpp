/*
 * Builds a toast from plain arguments, setting its optional parts only when given.
 */
#include "previews/SampleToasts.hpp"

namespace pellora::previews {

app::ToastValue SampleToasts::notice(const QString& title, const QString& systemImage, const QString& detail,
                                     const QString& actionTitle, bool withAction) const {
    app::Toast toast;
    toast.title = title;
    if (!detail.isEmpty()) toast.detail = detail;
    toast.systemImage = systemImage;
    if (!actionTitle.isEmpty()) toast.actionTitle = actionTitle;
    // Independent of `actionTitle`, so a button title can come without an action and the reverse.
    if (withAction) toast.action = [] {};
    return app::ToastValue::of(toast);
}

}  // namespace pellora::previews
