#pragma once

#include <QByteArray>

namespace qv::test {

// A current configuration of Root, Version and Large, whose groups G0, G1, … hold Integer leaves
// E0, E1, … each: 40 groups of 1,000 make the 40,000 entries the large-tree tests use.
QByteArray largeConfigXml(int groups, int leavesPerGroup);

} // namespace qv::test
