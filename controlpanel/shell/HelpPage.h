#pragma once

namespace qv {

// The summary's help page, which the quick-setup panel's help button opens too.
class HelpPage
{
public:
    virtual ~HelpPage() = default;
    virtual void open() = 0;
};

} // namespace qv
