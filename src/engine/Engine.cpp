// Anchors the engine library while its areas arrive; every area adds its own files beside this one.
namespace pellora::engine {}
