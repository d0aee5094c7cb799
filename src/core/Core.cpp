// Anchors the core library while its areas arrive; every area adds its own files beside this one.
namespace pellora::core {}
