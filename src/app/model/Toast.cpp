/*
 * Flattens a notice into the plain fields QML reads: an absent detail or button title becomes an
 * empty string, and hasDetail still tells no detail from an empty one.
 */
#include "app/model/Toast.hpp"

#include "ui/TextConversion.hpp"

namespace pellora::app {

ToastValue ToastValue::of(const Toast& toast) {
    return {.present = true,
            .id = ui::qtext(toast.id.upperText()),
            .title = toast.title,
            .hasDetail = toast.detail.has_value(),
            .detail = toast.detail.value_or(QString()),
            .systemImage = toast.systemImage,
            .actionTitle = toast.actionTitle.value_or(QString()),
            .showsButton = toastShowsButton(toast)};
}

}  // namespace pellora::app
