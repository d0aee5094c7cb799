#pragma once
// Makes one new, unstarted stream session controller per play attempt. Neither waits nor fails;
// runs on the caller's thread.

#include <memory>

#include "engine/stream/StreamControlling.hpp"

namespace pellora::engine {

class StreamControllerFactory {
public:
    virtual ~StreamControllerFactory() = default;

    virtual std::shared_ptr<StreamControlling> makeController() = 0;
};

}  // namespace pellora::engine
