// The critical-error hook and the program-wide DOS state that goes with it.
//
// The host asks the installed handler only for what DOS treated as a hardware error: a
// drive without a disk (code 2, not ready), a read-only medium (code 0, write-protected)
// and EIO (code 11 on reads, 10 on writes). The handler answers 0 to retry the call or 1
// to fail it with its I/O result. Without a handler the call fails at once.
#pragma once

#include <functional>

#include "host/io_result.h"

namespace qv {

// Critical-error codes the host raises (the handler's message table has 16).
constexpr int kCriticalWriteProtected = 0;
constexpr int kCriticalNotReady = 2;
constexpr int kCriticalWriteFault = 10;
constexpr int kCriticalReadFault = 11;

constexpr int kCriticalRetry = 0;
constexpr int kCriticalFail = 1;

// code: as above; drive: 0 = A. Returns kCriticalRetry or kCriticalFail.
using CriticalErrorHook = std::function<int(int code, int drive)>;

// Installs the handler (an empty function removes it). Returns the previous one.
CriticalErrorHook SetCriticalErrorHandler(CriticalErrorHook handler);

// The critical-error code of an I/O result, or -1 when the result is not a hardware error.
// `writing` tells a write fault from a read fault.
int CriticalCodeOf(IoResult r, bool writing);

// Called by host implementations after a call failed with `r` on `drive` ('A'..'Z'):
// true when the call should be repeated (the handler answered retry). False at once for
// results that are not hardware errors and when no handler is installed.
bool RetryAfterCriticalError(IoResult r, char drive, bool writing);

// LastDosError: the code of the last directory or attribute call (find first, find next,
// get or set attributes, current directory): 0 success, 18 no more files, otherwise the
// I/O result; 42 when the critical-error handler was answered with Escape (the handler
// stores that itself).
int LastDosError();
void SetLastDosError(int code);

// The write-verify switch. While it is on, a file opened for writing is flushed to the
// medium (fdatasync) when it is closed; the engine flushes at its own checkpoints.
void SetVerify(bool on);
bool Verify();

}  // namespace qv
