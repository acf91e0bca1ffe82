#pragma once

#include "interfaces/ConfigEntryRef.h"
#include "interfaces/ConfigSetting.h"
#include "interfaces/ErrorTrap.h"

#include <QAnyStringView>
#include <QString>
#include <functional>

namespace qv {

// A section of the configuration tree ("Componants.Stowlet", a history's key, ...) and the trap
// of the object whose settings it holds. Every read and write of a ConfigSetting goes through
// read() and write(): the one place where the values are fetched from and stored in the tree.
//
//   qint16 Stowlet::maxBackupConfigFiles() { return m_settings.get(s_maxBackupConfigFiles); }
//   void Stowlet::setMaxBackupConfigFiles(qint16 count) { m_settings.set(s_maxBackupConfigFiles, count); }
class ConfigSection
{
public:
    // Whether an empty key means an object not yet placed in the tree, whose every read and write
    // then fails with AutomationError 91 without reaching the tree.
    enum class EmptyKey { Allowed, Fails };

    ConfigSection(ErrorTrap trap, QString key, EmptyKey emptyKey = EmptyKey::Allowed);

    const QString& key() const { return m_key; }
    void setKey(const QString& key) { m_key = key; }
    const ErrorTrap& trap() const { return m_trap; }
    // The full reference of a name below the section; AutomationError 91 while an unplaced
    // section (EmptyKey::Fails) has no key.
    QString keyOf(QAnyStringView name) const;

    // A property's get and let under the trap, logged under the setting's name: a failure returns
    // the type's zero value, or leaves the tree as it is.
    template <typename T> T get(const ConfigSetting<T>& setting) const
    {
        return m_trap.value(setting.name(), T {}, [&] { return read(setting); });
    }
    template <typename T, typename V> bool set(const ConfigSetting<T>& setting, const V& value) const
    {
        return m_trap.run(setting.name(), [&] { write(setting, value); });
    }
    // A let that a client asked for, as set(), except that a change the configuration store did
    // not make because it does not answer (CallFailed) fails for the client as well, so that it is
    // never told done. False when another failure was logged.
    template <typename T, typename V> bool let(const ConfigSetting<T>& setting, const V& value) const
    {
        return passOnNotMade(setting.name(), [&] { write(setting, value); });
    }

    // Reads without a trap: the stored content converted (a missing key is made with the type and
    // default, or reads as the default). Throws AutomationError.
    template <typename T> T read(const ConfigSetting<T>& setting) const
    {
        return setting.convert(content(setting.name(), setting.contentType(), setting.defaultValue(), setting.missing()));
    }
    // Writes without a trap; a missing key is made with the setting's type. Throws AutomationError,
    // also when the store does not take the value as given.
    template <typename T, typename V> void write(const ConfigSetting<T>& setting, const V& value) const
    {
        store(setting.name(), setting.contentType(), QVariant::fromValue(value));
    }

    // The entry of a name below the section, made when missing; AutomationError 91 when there is
    // none.
    ConfigEntryRef entry(
        QAnyStringView name, const QString& contentType = QString(), const QVariant& defaultValue = QVariant()) const;

private:
    QVariant content(
        const char* name, const QString& contentType, const QVariant& defaultValue, MissingKey missing) const;
    void store(const char* name, const QString& contentType, const QVariant& value) const;
    bool passOnNotMade(const char* routine, const std::function<void()>& body) const;

    ErrorTrap m_trap;
    QString m_key;
    EmptyKey m_emptyKey;
};

} // namespace qv
