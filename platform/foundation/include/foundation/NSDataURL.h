#pragma once
// NSData dataWithContentsOfURL: the bytes at a URL, downloaded synchronously on the caller's thread.
// http, https and "data:" addresses go through loadURL (URLLoading.h) with the limits below; an HTTP
// error status counts as a failure. File URLs read the device file (confined to the device root), up
// to the same size limit. Every failure (nil URL, other scheme, no answer, error status, time or size
// limit passed) gives none and a log line.
//
// The limits are process-wide: the phone bounds such a download only by its 60 s of silence; here the
// whole download gets 30 s and at most 32 MiB by default, so a caller on the main thread (the web image
// picker) stands still for a bounded time. Tests shorten them.
//
// Thread-safety: every function is safe from any thread.

#include <memory>
#include <optional>

#include "foundation/NSData.h"
#include "foundation/NSURL.h"
#include "foundation/URLLoading.h"

namespace foundation {

std::optional<NSData> dataWithContentsOfURL(const std::shared_ptr<NSURL>& url);

// The limits dataWithContentsOfURL applies (defaults above).
URLLoadLimits dataWithContentsOfURLLimits();
void setDataWithContentsOfURLLimits(const URLLoadLimits& limits);
// Back to the defaults.
void resetDataWithContentsOfURLLimits();

}  // namespace foundation
