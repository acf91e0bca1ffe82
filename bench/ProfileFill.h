#pragma once

#include <memory>

namespace qv::outlook {
class Application;
} // namespace qv::outlook

namespace qv::bench {

// The demo profile a benchmark starts from: the profile builder's items of every kind, twenty
// for each count, written in one batch of transactions as a mailbox of that size is filled at
// once.
class ProfileFill
{
public:
    // Fills the application's profile; answers how many items were made.
    static int everyKind(const std::shared_ptr<outlook::Application>& application, int itemsPerKind);
};

} // namespace qv::bench
