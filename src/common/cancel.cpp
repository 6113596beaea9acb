/*
 * Holds each thread's current cancel token, null until one is installed.
 */
#include "common/cancel.h"

namespace vyx {
namespace {
thread_local CancelToken* t_current = nullptr;
}
CancelToken* currentCancelToken() { return t_current; }
void setCurrentCancelToken(CancelToken* token) { t_current = token; }
}  // namespace vyx
