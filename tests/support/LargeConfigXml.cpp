/*
 * Builds the XML in one string with two nested loops, then closes Large and Root; leaf names
 * restart in each group and a leaf's value is its index, so with 2 groups of 3, both G0 and G1 end
 * with E2 holding 2.
 */
#include "tests/support/LargeConfigXml.h"

namespace qv::test {

QByteArray largeConfigXml(int groups, int leavesPerGroup)
{
    QByteArray xml = "<ConfigEntry Name=\"Root\" ContentType=\"Collection\">"
                     "<ConfigEntry Name=\"Version\" ContentType=\"Integer\">1</ConfigEntry>"
                     "<ConfigEntry Name=\"Large\" ContentType=\"Collection\">";
    for (int g = 0; g < groups; ++g) {
        xml += "<ConfigEntry Name=\"G" + QByteArray::number(g) + "\" ContentType=\"Collection\">";
        for (int e = 0; e < leavesPerGroup; ++e) {
            const QByteArray n = QByteArray::number(e);
            xml += "<ConfigEntry Name=\"E" + n + "\" ContentType=\"Integer\">" + n + "</ConfigEntry>";
        }
        xml += "</ConfigEntry>";
    }
    return xml + "</ConfigEntry></ConfigEntry>";
}

} // namespace qv::test
