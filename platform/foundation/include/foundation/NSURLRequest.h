#pragma once
// NSURLRequest: what a web view is asked to load, an address and how long its load may take. An
// immutable value; copies are cheap (the URL is shared). Safe to share between threads.

#include <memory>

#include "foundation/NSURL.h"

namespace foundation {

using NSTimeInterval = double;

// Numbered as the phone numbers them. Loads here never use a cache, so the policy is only kept.
enum class NSURLRequestCachePolicy {
    UseProtocolCachePolicy = 0,
    ReloadIgnoringLocalCacheData = 1,
    ReturnCacheDataElseLoad = 2,
    ReturnCacheDataDontLoad = 3,
};

class NSURLRequest {
public:
    // The phone's default: a load may take up to 60 seconds.
    static constexpr NSTimeInterval kDefaultTimeoutInterval = 60;

    // requestWithURL: — the URL may be nil (a load of it fails with NSURLErrorBadURL).
    static NSURLRequest requestWithURL(std::shared_ptr<NSURL> url);
    // requestWithURL:cachePolicy:timeoutInterval: — a timeout of 0 or less (or not a number) means the
    // default.
    static NSURLRequest requestWithURLCachePolicyTimeoutInterval(std::shared_ptr<NSURL> url,
                                                                 NSURLRequestCachePolicy cachePolicy,
                                                                 NSTimeInterval timeoutInterval);

    const std::shared_ptr<NSURL>& URL() const { return url_; }
    NSURLRequestCachePolicy cachePolicy() const { return cachePolicy_; }
    NSTimeInterval timeoutInterval() const { return timeoutInterval_; }

private:
    NSURLRequest(std::shared_ptr<NSURL> url, NSURLRequestCachePolicy policy, NSTimeInterval timeout)
        : url_(std::move(url)), cachePolicy_(policy), timeoutInterval_(timeout) {}

    std::shared_ptr<NSURL> url_;
    NSURLRequestCachePolicy cachePolicy_ = NSURLRequestCachePolicy::UseProtocolCachePolicy;
    NSTimeInterval timeoutInterval_ = kDefaultTimeoutInterval;
};

}  // namespace foundation
