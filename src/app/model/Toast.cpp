#include "app/model/Toast.hpp"

#include "ui/TextConversion.hpp"

namespace pellora::app {

ToastValue ToastValue::of(const Toast& toast) {
    const auto optional = [](const std::optional<QString>& value) { return value ? QVariant(*value) : QVariant(); };
    return {.id = ui::qtext(toast.id.upperText()),
            .title = toast.title,
            .detail = optional(toast.detail),
            .systemImage = toast.systemImage,
            .actionTitle = optional(toast.actionTitle),
            .showsButton = toastShowsButton(toast)};
}

}  // namespace pellora::app
