// Why the destination drive cannot take a disk, told from the host's answer for the folder
// the disk lives in: a read-only file system, a folder the user may not write, or a medium
// that is not there. Each cause has its own message, and a front end says only that one:
// a drive that exists but cannot be written is never called "not ready".
#pragma once

#include <string>

#include "host/host.h"
#include "host/io_result.h"

namespace qv {

// The message for a drive that cannot take a disk because of `cause` (kWriteProtected,
// kAccessDenied or kDriveNotReady), naming the drive and the host `folder` at fault; empty
// for other results, which the caller reports by their I/O result.
std::string DriveFaultText(char drive, IoResult cause, const std::string& folder);

// The message for a media changer that could not put a disk in (`insert` is what
// Host::InsertDisk answered): write-protected or denied names the folder the disk could not
// be made in (the box, or its parent when the box is not there either); not ready names
// what is missing (the box's parent, else the box). Empty when the answer was OK, when the
// box is there and only the disk is missing from it, and for other results.
std::string ChangerFaultText(const DriveInfo& drive, IoResult insert);

// The message for a drive whose disk is in (its root is there) but whose root cannot be
// written: read-only or denied; empty when it can be written or is not ready. For the jobs
// that write to the medium, asked before they try.
std::string WritingFaultText(const DriveInfo& drive);

// What a disk prompt says the drive holds when it exists but cannot be written (`insert` is
// what Host::InsertDisk answered): write-protected or permission denied; empty otherwise.
std::string DriveFaultContents(IoResult insert);

}  // namespace qv
