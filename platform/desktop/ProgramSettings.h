#pragma once

#include <QString>

namespace qv {

// Per-user program settings by application title, section and key, each value a text: the place
// where a program keeps the few settings that live outside the shared configuration. They are kept
// in an INI file per application title under the user's configuration folder
// ($XDG_CONFIG_HOME/Orvane/<title>.conf).
class ProgramSettings
{
public:
    // The stored text, or defaultValue when the key is missing.
    static QString value(
        const QString& appTitle, const QString& section, const QString& key, const QString& defaultValue = {});
    // False when the settings file cannot be written.
    static bool setValue(const QString& appTitle, const QString& section, const QString& key, const QString& value);
    // Removes one key, or the whole section when key is empty.
    static bool remove(const QString& appTitle, const QString& section, const QString& key = {});
    static QString filePath(const QString& appTitle);
};

} // namespace qv
