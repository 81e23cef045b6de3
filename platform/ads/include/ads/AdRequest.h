#pragma once
// What a banner or an interstitial is loaded with. The house inventory asks nothing of it; it is an
// object of its own so that one container can hand the same request to its banner and to an
// interstitial, as the phone's SDK allows. Immutable, so safe to share between threads.

#include <memory>

namespace ads {

class AdRequest {
public:
    // request
    static std::shared_ptr<AdRequest> request() { return std::make_shared<AdRequest>(); }
};

}  // namespace ads
