#include "interfaces/ConfigClient.h"

#include "platform/desktop/AppFolders.h"
#include "platform/automation/AutomationError.h"
#include "interfaces/ConfigMirror.h"
#include "interfaces/KeptConfigChanges.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QLoggingCategory>
#include <optional>

Q_LOGGING_CATEGORY(lcConfigClient, "qv.interfaces.config")

namespace qv {

namespace {

    struct Attachment
    {
        ObjectHandle connector;
        ConfigEntryRef root;
    };

    Attachment& attachment()
    {
        static Attachment s_attachment;
        return s_attachment;
    }

    QString program()
    {
        return QString::fromLatin1(ConfigClient::serverProgram);
    }

    // Starts this process's mirror of the tree that root belongs to, and gives back the root as
    // the mirror knows it; none when the tree cannot be read.
    std::optional<ConfigEntryRef> mirrored(const ConfigEntryRef& root)
    {
        ConfigMirror::attach(root.handle());
        const auto mirror = ConfigMirror::current();
        if (!mirror)
            return root;
        if (!mirror->refresh()) {
            // Without its mirror the program reads the server entry by entry: it starts only where
            // the server answers so.
            try {
                root.Name();
            } catch (const std::exception& e) {
                qCWarning(lcConfigClient) << "the configuration tree cannot be read:" << e.what();
                return std::nullopt;
            }
            return root;
        }
        try {
            if (auto node = mirror->nodeFor(root.handle()))
                return ConfigEntryRef(node);
        } catch (const std::exception& e) {
            qCWarning(lcConfigClient) << "the configuration root is not mirrored:" << e.what();
        }
        return root;
    }

    bool holdsEntries(const QString& contentType)
    {
        return contentType == QLatin1String("Collection") || contentType == QLatin1String("Empty");
    }

    // Adds below section a copy of every entry below shipped that section lacks (matched by name,
    // level by level), and goes down into the collections both hold; what section holds stays.
    // Returns the number of entries added.
    int addMissingEntries(const ConfigEntryRef& section, const ConfigEntryRef& shipped)
    {
        QHash<QString, ConfigEntryRef> held;
        for (const ConfigEntryRef& entry : section.ConfigEntries())
            held.insert(entry.Name(), entry);
        int added = 0;
        for (const ConfigEntryRef& entry : shipped.ConfigEntries()) {
            const auto found = held.constFind(entry.Name());
            if (found == held.cend()) {
                // The copy is made from the entry's document, so that it keeps its content type.
                const ConfigEntryRef copy = ConfigEntryRef::create();
                copy.SetXML(entry.XML());
                if (section.AttachForWork(copy))
                    ++added;
            } else if (holdsEntries(found->ContentType()) && entry.ContentType() == QLatin1String("Collection")) {
                added += addMissingEntries(*found, entry);
            }
        }
        return added;
    }

} // namespace

AttachResult ConfigClient::attach()
{
    try {
        ObjectHandle connector = ObjectHandle::create(program(), QStringLiteral("ConfigConnector"));
        ConfigEntryRef root = ConfigEntryRef::fromVariant(connector.get(QStringLiteral("Cfg")));
        if (root.isNull())
            return AttachResult::failed(
                AttachResult::Server::Config, QStringLiteral("The configuration store gave no root"));
        // A tree that cannot be read is no attachment: the program would start on nothing.
        const std::optional<ConfigEntryRef> mirroredRoot = mirrored(root);
        if (!mirroredRoot) {
            ConfigMirror::detach();
            return AttachResult::failed(
                AttachResult::Server::Config, QStringLiteral("The configuration tree could not be read"));
        }
        attachment() = Attachment { connector, *mirroredRoot };
        return {};
    } catch (const std::exception& e) {
        return AttachResult::failed(AttachResult::Server::Config, QString::fromLocal8Bit(e.what()));
    }
}

void ConfigClient::attachTo(const ObjectHandle& root, const ObjectHandle& connector)
{
    const ConfigEntryRef entry(root);
    attachment() = Attachment { connector, mirrored(entry).value_or(entry) };
}

void ConfigClient::detach()
{
    // Changes kept while the server did not answer are sent first, or written to the developer log.
    KeptConfigChanges::sendBeforeDetach();
    // The mirror and the root go first: the connector's end saves and tears the tree down.
    ConfigMirror::detach();
    Attachment old = std::exchange(attachment(), Attachment {});
    old.root = ConfigEntryRef();
    old.connector = ObjectHandle();
}

bool ConfigClient::isAttached()
{
    return !attachment().root.isNull();
}

ConfigEntryRef ConfigClient::root()
{
    return attachment().root;
}

ConfigEntryRef ConfigClient::requiredRoot()
{
    ConfigEntryRef cfg = root();
    if (cfg.isNull())
        throw AutomationError::objectNotSet();
    return cfg;
}

ObjectHandle ConfigClient::connector()
{
    return attachment().connector;
}

ConfigClient::SeedResult ConfigClient::seedSection(
    const QString& component, const QString& bootFileName, const QString& bootFolder)
{
    const ConfigEntryRef cfg = root();
    if (cfg.isNull())
        throw AutomationError(AutomationError::ObjectNotSet, QStringLiteral("Not attached to the configuration store"));
    if (cfg.Entry(QStringLiteral("Componants.") + component))
        return SeedResult::Present;
    const QString folder = bootFolder.isEmpty() ? AppFolders::programFolder() : bootFolder;
    // The seeding is the start-up's long work: the store tells every listener (an open viewer)
    // of each entry attached and waits for each answer, and saves the whole tree. No bound cuts
    // it short.
    const ConfigEntryRef section = ConfigEntryRef::create();
    if (!section.LoadFromFileForWork(QDir(folder).filePath(bootFileName)))
        return SeedResult::NotOpened;
    if (!cfg.AttachForWork(section, QStringLiteral("Componants")))
        return SeedResult::NotAttached;
    cfg.SaveToFileForWork();
    return SeedResult::Seeded;
}

int ConfigClient::completeSection(const QString& component, const QString& bootFileName, const QString& bootFolder)
{
    const ConfigEntryRef cfg = root();
    if (cfg.isNull())
        throw AutomationError(AutomationError::ObjectNotSet, QStringLiteral("Not attached to the configuration store"));
    const ConfigEntryRef section = cfg.Entry(QStringLiteral("Componants.") + component);
    if (!section)
        return 0;
    // The section stands without the file: a missing one is no failure.
    const QString file = QDir(bootFolder.isEmpty() ? AppFolders::programFolder() : bootFolder).filePath(bootFileName);
    if (!QFileInfo::exists(file))
        return 0;
    const ConfigEntryRef shipped = ConfigEntryRef::create();
    if (!shipped.LoadFromFile(file))
        return 0;
    const int added = addMissingEntries(section, shipped);
    if (added > 0)
        cfg.SaveToFileForWork();
    return added;
}

} // namespace qv
