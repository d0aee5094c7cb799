#pragma once
// SIGTERM and SIGINT end the application as an ordinary quit does, so the will-terminate work
// (the services' bounded shutdown) runs for them too. The handler only writes a byte to a pipe; the
// main thread's event loop reads it and quits the application.

namespace pellora::app {

// Installs the handlers once per process; later calls do nothing. Main thread, after the
// application object exists.
void quitOnTerminationSignals();

}  // namespace pellora::app
