#pragma once

#include <QString>
#include <QtGlobal>

namespace qv {

// The control panel's own utility routines (module "Utils"), shared by its tabs.
class PanelUtils
{
public:
    static inline const QString module = QStringLiteral("Utils");

    // A byte count as a short text in decimal units (steps of 1000): empty for 0, "999 Bytes",
    // "2 Kb", "1,000 Mb", "2.147 Gb", with the user's regional separators, halves rounded away
    // from zero. 64-bit, so that stores of 2 GiB and more show their size.
    static QString DisplayFileSizeText(qint64 bytes);
    // Whether a folder-name template can produce a folder name at all: it holds a date piece and
    // every date piece formats 22 September 1963 to a text. The engine's own check on taking a
    // format goes further (no folder separator, a sensible length).
    static bool ValidateFolderFormat(const QString& folderTemplate);
};

} // namespace qv
