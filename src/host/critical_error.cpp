/*
 * Holds the single process-wide critical-error handler and the last-error and verify globals. It
 * turns an I/O result into a critical-error code and a retry decision by calling that handler.
 */
#include "host/critical_error.h"

#include <utility>

namespace qv {
namespace {

CriticalErrorHook& Handler() {
  // A function-local static is built on first use, whatever order the globals are initialised in.
  static CriticalErrorHook handler;
  return handler;
}

int g_last_dos_error = 0;
bool g_verify = false;

}  // namespace

CriticalErrorHook SetCriticalErrorHandler(CriticalErrorHook handler) {
  return std::exchange(Handler(), std::move(handler));
}

int CriticalCodeOf(IoResult r, bool writing) {
  switch (r) {
    case IoResult::kDriveNotReady:
      return kCriticalNotReady;
    case IoResult::kWriteProtected:
      return kCriticalWriteProtected;
    case IoResult::kDeviceFault:
      return writing ? kCriticalWriteFault : kCriticalReadFault;
    default:
      return -1;
  }
}

bool RetryAfterCriticalError(IoResult r, char drive, bool writing) {
  int code = CriticalCodeOf(r, writing);
  if (code < 0 || !Handler()) return false;
  // Drive 'C' gives 2; anything outside 'A'..'Z', lowercase included, is passed as 0.
  int d = drive >= 'A' && drive <= 'Z' ? drive - 'A' : 0;
  // Copy first: a handler may install another one while it runs.
  CriticalErrorHook handler = Handler();
  return handler(code, d) == kCriticalRetry;
}

int LastDosError() { return g_last_dos_error; }
void SetLastDosError(int code) { g_last_dos_error = code; }

void SetVerify(bool on) { g_verify = on; }
bool Verify() { return g_verify; }

}  // namespace qv
