#include "app/model/ViewWork.hpp"

#include <asio/thread_pool.hpp>

namespace pellora::app {

asio::any_io_executor viewWorkExecutor() {
    static asio::thread_pool pool(2);
    return pool.get_executor();
}

}  // namespace pellora::app
