#pragma once

// The history settings of a small test archive: one-year periods from 2000 named "File-yyyy", their
// store files in a store folder and backups in a backup folder (both made here), and the subject of
// the periods' structure records. The tree is the server's own entry or a client's reference to it.

#include "platform/runtime/AutomationDateTime.h"

#include <QDir>

namespace qv::test {

template <typename Tree>
void writeYearlyArchiveSettings(
    Tree& tree, const QString& historyKey, const QString& storePath, const QString& backupPath)
{
    const auto set = [&](const QString& key, const QVariant& value) {
        tree.SetContent(value, historyKey + QLatin1Char('.') + key);
    };
    QDir().mkpath(storePath);
    QDir().mkpath(backupPath);
    set(QStringLiteral("Name"), QStringLiteral("History"));
    set(QStringLiteral("StorePath"), storePath);
    set(QStringLiteral("BackupPath"), backupPath);
    set(QStringLiteral("PeriodUnits"), QStringLiteral("Year"));
    set(QStringLiteral("PeriodCount"), QVariant::fromValue(qint16(1)));
    set(QStringLiteral("PeriodReferenceDate"), QVariant::fromValue(*AutomationDateTime::make(2000, 1, 1)));
    set(QStringLiteral("PeriodFormat"), QStringLiteral("File-'@yyyy'"));
    tree.SetContent(
        QStringLiteral("Stowlet Period Structure"), QStringLiteral("Componants.Stowlet.Strings.StructureSubject"));
}

} // namespace qv::test
