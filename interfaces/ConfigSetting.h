#pragma once

#include "interfaces/SettingVariant.h"

#include <QString>
#include <QVariant>

namespace qv {

// Whether reading a setting whose key is missing makes the key (with the setting's type and
// default), only reads the default, or fails (AutomationError 91, as reading the content of an
// entry that was not found).
enum class MissingKey { Create, Leave, Fails };

// A setting kept in the configuration tree, declared in one line: its key below the section (also
// the routine a failure is logged under), its content type, its default as the tree stores it,
// whether a missing key is created, and the conversion of the stored content to the C++ type:
//
//   const ConfigSetting<qint16> s_maxBackupConfigFiles {
//       "MaxBackupConfigFiles", "Integer", qint16(5), MissingKey::Create, &SettingVariant::toInteger };
//
// A ConfigSection reads and writes it. The conversions are the setting converters
// (SettingVariant), shared by the engine and its clients.
//
// The content of a text setting (an interface text, a file extension): the shared text converter,
// where a missing key reads as an empty text.
inline QString settingText(const QVariant& content)
{
    return SettingVariant::toOptionalText(content);
}

template <typename T> class ConfigSetting
{
public:
    using Convert = T (*)(const QVariant&);

    template <typename Default>
    ConfigSetting(
        const char* name, const char* contentType, const Default& defaultValue, MissingKey missing, Convert convert)
        : m_name(name)
        , m_contentType(contentType)
        , m_default(QVariant::fromValue(defaultValue))
        , m_missing(missing)
        , m_convert(convert)
    {
    }

    const char* name() const { return m_name; }
    QString contentType() const { return QString::fromLatin1(m_contentType); }
    const QVariant& defaultValue() const { return m_default; }
    MissingKey missing() const { return m_missing; }
    T convert(const QVariant& content) const { return m_convert(content); }

private:
    const char* m_name;
    const char* m_contentType;
    QVariant m_default;
    MissingKey m_missing;
    Convert m_convert;
};

} // namespace qv
