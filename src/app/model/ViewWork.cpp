/*
 * Shares one worker pool among its callers, made on the first call.
 */
#include "app/model/ViewWork.hpp"

#include "base/async/WorkerPool.hpp"

namespace pellora::app {

asio::any_io_executor viewWorkExecutor() {
    static base::WorkerPool pool("pellora.views", 2);
    return pool.executor();
}

}  // namespace pellora::app
