#pragma once
// What playback hands a request to: the one player window of the application (`PlayerPresenter`),
// or a recording fake in tests. Main thread only; `present` never fails.

#include "app/player/PlayerRequest.hpp"

namespace pellora::app {

class PlayerPresenting {
public:
    virtual ~PlayerPresenting() = default;
    virtual void present(PlayerRequest request) = 0;
};

}  // namespace pellora::app
