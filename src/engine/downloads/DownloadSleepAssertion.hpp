#pragma once
// Keeping the computer awake while torrents download. `setPreventSleep` is synchronous, never
// fails and may be repeated with the same value; implementations are thread-safe.

namespace pellora::engine {

class DownloadSleepAssertion {
public:
    virtual ~DownloadSleepAssertion() = default;
    // True asks the system to stay awake; false lets it sleep again.
    virtual void setPreventSleep(bool prevent) = 0;
};

class NoopDownloadSleepAssertion final : public DownloadSleepAssertion {
public:
    void setPreventSleep(bool) override {}
};

}  // namespace pellora::engine
