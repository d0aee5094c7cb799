#pragma once
// Lifecycle events driven by the test.

#include "ui/lifecycle/LifecycleEvents.hpp"

namespace pellora::test {

class FakeLifecycleEvents final : public ui::LifecycleEvents {
public:
    bool visible = true;
    bool isVisibleNow() const override { return visible; }
    void setVisible(bool v) {
        visible = v;
        Q_EMIT occlusionChanged();
    }
};

}  // namespace pellora::test
