#include "foundation/NSURLRequest.h"

#include <cmath>

namespace foundation {

NSURLRequest NSURLRequest::requestWithURL(std::shared_ptr<NSURL> url) {
    return NSURLRequest(std::move(url), NSURLRequestCachePolicy::UseProtocolCachePolicy, kDefaultTimeoutInterval);
}

NSURLRequest NSURLRequest::requestWithURLCachePolicyTimeoutInterval(std::shared_ptr<NSURL> url,
                                                                    NSURLRequestCachePolicy cachePolicy,
                                                                    NSTimeInterval timeoutInterval) {
    if (!(timeoutInterval > 0) || !std::isfinite(timeoutInterval)) timeoutInterval = kDefaultTimeoutInterval;
    return NSURLRequest(std::move(url), cachePolicy, timeoutInterval);
}

}  // namespace foundation
