#include "interfaces/ConfigClient.h"

#include "platform/desktop/AppFolders.h"
#include "platform/automation/AutomationError.h"
#include "interfaces/ConfigMirror.h"

#include <QDir>
#include <QLoggingCategory>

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
    // the mirror knows it.
    ConfigEntryRef mirrored(const ConfigEntryRef& root)
    {
        ConfigMirror::attach(root.handle());
        const auto mirror = ConfigMirror::current();
        if (!mirror)
            return root;
        try {
            if (auto node = mirror->nodeFor(root.handle()))
                return ConfigEntryRef(node);
        } catch (const std::exception& e) {
            qCWarning(lcConfigClient) << "the configuration root is not mirrored:" << e.what();
        }
        return root;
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
        attachment() = Attachment { connector, mirrored(root) };
        return {};
    } catch (const std::exception& e) {
        return AttachResult::failed(AttachResult::Server::Config, QString::fromLocal8Bit(e.what()));
    }
}

void ConfigClient::attachTo(const ObjectHandle& root, const ObjectHandle& connector)
{
    attachment() = Attachment { connector, mirrored(ConfigEntryRef(root)) };
}

void ConfigClient::detach()
{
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
    const ConfigEntryRef section = ConfigEntryRef::create();
    if (!section.LoadFromFile(QDir(folder).filePath(bootFileName)))
        return SeedResult::NotOpened;
    if (!cfg.Attach(section, QStringLiteral("Componants")))
        return SeedResult::NotAttached;
    cfg.SaveToFile();
    return SeedResult::Seeded;
}

} // namespace qv
