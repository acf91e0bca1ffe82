#include "interfaces/ConfigClient.h"

#include "platform/desktop/AppFolders.h"
#include "platform/automation/AutomationError.h"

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

} // namespace

AttachResult ConfigClient::attach()
{
    try {
        ObjectHandle connector = ObjectHandle::create(program(), QStringLiteral("ConfigConnector"));
        ConfigEntryRef root = ConfigEntryRef::fromVariant(connector.get(QStringLiteral("Cfg")));
        if (root.isNull())
            return AttachResult::failed(
                AttachResult::Server::Config, QStringLiteral("The configuration store gave no root"));
        attachment() = Attachment { connector, root };
        return {};
    } catch (const std::exception& e) {
        return AttachResult::failed(AttachResult::Server::Config, QString::fromLocal8Bit(e.what()));
    }
}

void ConfigClient::attachTo(const ObjectHandle& root, const ObjectHandle& connector)
{
    attachment() = Attachment { connector, ConfigEntryRef(root) };
}

void ConfigClient::detach()
{
    // The root goes first: the connector's end saves and tears the tree down.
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
