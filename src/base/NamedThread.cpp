/*
 * Labels the calling thread, first cutting names that pthread_setname_np would refuse as too long.
 */
#include "base/NamedThread.hpp"

#include <pthread.h>

namespace pellora::base {

void nameCurrentThread(std::string_view name) {
    const std::string cut(name.substr(0, 15));
    ::pthread_setname_np(::pthread_self(), cut.c_str());
}

}  // namespace pellora::base
