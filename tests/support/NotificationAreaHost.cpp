/*
 * Plays a desktop's notification area: it takes the watcher and host names on a bus connection of
 * its own, notes the items that register, and drives the first one still on the bus. The watcher
 * object lives on a separate thread, so registrations are answered even while the test's thread is
 * blocked; its mutex guards the item list that both threads read. Clicks, property reads and menu
 * calls all go through callItem(), which keeps the calling thread's events running while it waits.
 */
#include "tests/support/NotificationAreaHost.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QDateTime>
#include <QEventLoop>
#include <QMutex>
#include <QMutexLocker>
#include <QTest>
#include <QThread>

namespace qv::test {

namespace {

    const QString watcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
    const QString watcherPath = QStringLiteral("/StatusNotifierWatcher");
    const QString itemInterface = QStringLiteral("org.kde.StatusNotifierItem");
    const QString itemPath = QStringLiteral("/StatusNotifierItem");
    const QString menuInterface = QStringLiteral("com.canonical.dbusmenu");
    const QString propertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");
    constexpr int callTimeoutMs = 5000;

    // One layout node of com.canonical.dbusmenu: (ia{sv}av), children wrapped in variants.
    struct MenuNode
    {
        int id = 0;
        QVariantMap properties;
        QList<MenuNode> children;
    };

    // Reads one node and, by recursion, its whole subtree, taking the fields strictly in wire
    // order. A child's variant holds a still undecoded QDBusArgument, which is just what the
    // recursive call takes.
    MenuNode readMenuNode(const QDBusArgument& argument)
    {
        MenuNode node;
        argument.beginStructure();
        argument >> node.id >> node.properties;
        argument.beginArray();
        while (!argument.atEnd()) {
            QDBusVariant child;
            argument >> child;
            node.children.append(readMenuNode(child.variant().value<QDBusArgument>()));
        }
        argument.endArray();
        argument.endStructure();
        return node;
    }

    // The images of an a(iiay) value; each pixel is ARGB32 in network byte order.
    QList<QImage> readPixmaps(const QDBusArgument& argument)
    {
        QList<QImage> images;
        argument.beginArray();
        while (!argument.atEnd()) {
            int width = 0;
            int height = 0;
            QByteArray bytes;
            argument.beginStructure();
            argument >> width >> height >> bytes;
            argument.endStructure();
            // The structure is already closed here, so skipping an image leaves the reader at the
            // next one. The data must cover four bytes per pixel, 1024 for 16 by 16; the product
            // is formed in qsizetype to keep large sizes from overflowing int.
            if (width <= 0 || height <= 0 || bytes.size() < qsizetype(width) * height * 4)
                continue;
            QImage image(width, height, QImage::Format_ARGB32);
            const auto* pixel = reinterpret_cast<const uchar*>(bytes.constData());
            // Bytes are picked by position, so the machine's byte order does not matter: FF 20 40
            // 60 becomes an opaque pixel with red 20, green 40 and blue 60.
            for (int y = 0; y < height; ++y) {
                for (int x = 0; x < width; ++x, pixel += 4)
                    image.setPixel(x, y, qRgba(pixel[1], pixel[2], pixel[3], pixel[0]));
            }
            images.append(image);
        }
        argument.endArray();
        return images;
    }

    // Literal underscores are parked as a control character while the markers are removed:
    // "_Save__As" becomes "Save_As". Removing the markers first would lose the literal one as
    // well.
    QString withoutMnemonic(QString label)
    {
        // dbusmenu marks the mnemonic with '_' and writes a literal underscore as "__".
        label.replace(QStringLiteral("__"), QStringLiteral("\x01"));
        label.remove(QLatin1Char('_'));
        label.replace(QStringLiteral("\x01"), QStringLiteral("_"));
        return label;
    }

} // namespace

// The watcher's side of the protocol, served from the host's own thread.
class StatusNotifierWatcherStandIn : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ registeredItems)
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ isHostRegistered)
    Q_PROPERTY(int ProtocolVersion READ protocolVersion)

public:
    QStringList registeredItems() const
    {
        const QMutexLocker lock(&m_mutex);
        return m_items;
    }
    bool isHostRegistered() const { return true; }
    int protocolVersion() const { return 0; }

public Q_SLOTS:
    // QtDBus supplies the trailing message itself, so callers send only the string. The path /Item
    // sent from connection :1.7 is recorded as :1.7, while a service name is recorded as given.
    void RegisterStatusNotifierItem(const QString& serviceOrPath, const QDBusMessage& message)
    {
        // An item names its service, or only its path on the caller's connection.
        const QString item = serviceOrPath.startsWith(QLatin1Char('/')) ? message.service() : serviceOrPath;
        {
            const QMutexLocker lock(&m_mutex);
            if (m_items.contains(item))
                return;
            m_items.append(item);
        }
        // Sent after the lock is released, so that a receiver asking for the items cannot block on
        // it. A repeated registration has returned above and sends nothing.
        Q_EMIT StatusNotifierItemRegistered(item);
    }
    void RegisterStatusNotifierHost(const QString& service) { Q_UNUSED(service) }

Q_SIGNALS:
    void StatusNotifierItemRegistered(const QString& service);
    void StatusNotifierItemUnregistered(const QString& service);
    void StatusNotifierHostRegistered();

private:
    mutable QMutex m_mutex;
    // Only grows; items() filters out the services that have left the bus.
    QStringList m_items;
};

NotificationAreaHost::NotificationAreaHost()
    : m_connection(QDBusConnection::connectToBus(
        QDBusConnection::SessionBus, QStringLiteral("qv-notification-area-%1").arg(quintptr(this))))
    , m_thread(std::make_unique<QThread>())
    , m_watcher(std::make_unique<StatusNotifierWatcherStandIn>())
{
    // Registered before the move, so that what QtDBus attaches to the object moves with it.
    m_connection.registerObject(watcherPath, m_watcher.get(),
        QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals | QDBusConnection::ExportAllProperties);
    m_thread->setObjectName(QStringLiteral("NotificationAreaHost"));
    m_thread->start();
    m_watcher->moveToThread(m_thread.get());
    // The names are taken once the object is exported and its thread runs, because programs may
    // register their items as soon as they see the watcher's name appear.
    m_connection.registerService(watcherService);
    // A host of our own name, as the protocol has panels register one.
    m_connection.registerService(
        QStringLiteral("org.kde.StatusNotifierHost-%1").arg(QCoreApplication::applicationPid()));
}

NotificationAreaHost::~NotificationAreaHost()
{
    m_connection.unregisterService(watcherService);
    m_connection.unregisterObject(watcherPath);
    // The watcher goes on its own thread, as the thread ends, so that it never signals from here.
    m_watcher.release()->deleteLater();
    m_thread->quit();
    // Destroying a QThread that still runs aborts the program, so its end is waited for.
    m_thread->wait();
    // The name is read before an empty connection replaces the handle. The bus connection closes
    // only when no handle refers to it any more, so this one has to go as well.
    const QString name = m_connection.name();
    m_connection = QDBusConnection(QString());
    QDBusConnection::disconnectFromBus(name);
}

QStringList NotificationAreaHost::items() const
{
    // An item whose program has left the bus is gone from the area, as a desktop's watcher drops it:
    // the first item is then the icon of the program that came after it.
    QStringList present = m_watcher->registeredItems();
    // Asks the bus about each item on every call. A failed query counts as absent, since an
    // invalid reply's value is false.
    present.removeIf(
        [this](const QString& item) { return !m_connection.interface()->isServiceRegistered(item).value(); });
    return present;
}

bool NotificationAreaHost::waitForItem(int timeoutMs) const
{
    return QTest::qWaitFor([this] { return !items().isEmpty(); }, timeoutMs);
}

QString NotificationAreaHost::itemService() const
{
    // Without an item this gives an empty name instead of reading past the end of the list.
    return items().value(0);
}

QDBusMessage NotificationAreaHost::callItem(
    const QString& path, const QString& interface, const QString& method, const QVariantList& arguments)
{
    QDBusMessage call = QDBusMessage::createMethodCall(itemService(), path, interface, method);
    call.setArguments(arguments);
    // The item answers on this thread: wait in a local loop, never in a blocking call.
    QDBusPendingCallWatcher watcher(m_connection.asyncCall(call, callTimeoutMs));
    // A call that has already failed needs no loop. Otherwise the loop is bounded by the call's
    // own timeout, which finishes it with an error reply after 5000 ms.
    if (!watcher.isFinished()) {
        QEventLoop loop;
        QObject::connect(&watcher, &QDBusPendingCallWatcher::finished, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return watcher.reply();
}

bool NotificationAreaHost::click()
{
    // The arguments are a screen position, the same fixed point for all three clicks. An error or
    // a timeout comes back as an error message and so gives false.
    return callItem(itemPath, itemInterface, QStringLiteral("Activate"), { 10, 10 }).type()
        == QDBusMessage::ReplyMessage;
}

bool NotificationAreaHost::middleClick()
{
    return callItem(itemPath, itemInterface, QStringLiteral("SecondaryActivate"), { 10, 10 }).type()
        == QDBusMessage::ReplyMessage;
}

bool NotificationAreaHost::rightClick()
{
    return callItem(itemPath, itemInterface, QStringLiteral("ContextMenu"), { 10, 10 }).type()
        == QDBusMessage::ReplyMessage;
}

QVariant NotificationAreaHost::property(const QString& name)
{
    const QDBusMessage reply = callItem(itemPath, propertiesInterface, QStringLiteral("Get"), { itemInterface, name });
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    // Get wraps the value in a variant, which is taken off here; callers see the plain value, or
    // an invalid one after a failed call.
    return reply.arguments().constFirst().value<QDBusVariant>().variant();
}

QString NotificationAreaHost::toolTip()
{
    // (sa(iiay)ss): icon name, icon pixmaps, title, description.
    const QVariant value = property(QStringLiteral("ToolTip"));
    // A structure arrives as an undecoded QDBusArgument. Anything else, such as the invalid value
    // of a failed read, gives an empty text.
    if (!value.canConvert<QDBusArgument>())
        return {};
    const auto argument = value.value<QDBusArgument>();
    QString iconName;
    QString title;
    QString description;
    argument.beginStructure();
    argument >> iconName;
    // The images are dropped, but reading them moves the argument on to the title.
    readPixmaps(argument);
    argument >> title >> description;
    argument.endStructure();
    return title;
}

QImage NotificationAreaHost::image()
{
    const QVariant value = property(QStringLiteral("IconPixmap"));
    if (!value.canConvert<QDBusArgument>())
        return {};
    QImage largest;
    for (const QImage& image : readPixmaps(value.value<QDBusArgument>())) {
        // Only a greater width replaces the choice: of images 16, 32 and 32 wide the first 32
        // wins, and an empty list leaves a null image.
        if (image.width() > largest.width())
            largest = image;
    }
    return largest;
}

QList<NotificationAreaHost::MenuEntry> NotificationAreaHost::menu()
{
    const QString menuPath = property(QStringLiteral("Menu")).value<QDBusObjectPath>().path();
    if (menuPath.isEmpty())
        return {};
    // A host tells the menu it is about to show before it reads the layout.
    callItem(menuPath, menuInterface, QStringLiteral("AboutToShow"), { 0 });
    // Asks for the tree below the root item 0, with -1 for unlimited depth and an empty list for
    // all properties. The reply holds a revision number and then the tree, hence the check for two
    // arguments and the index 1.
    const QDBusMessage reply = callItem(menuPath, menuInterface, QStringLiteral("GetLayout"), { 0, -1, QStringList() });
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() < 2)
        return {};
    const MenuNode root = readMenuNode(reply.arguments().at(1).value<QDBusArgument>());
    QList<MenuEntry> entries;
    // The root is no entry itself, and only its direct children are listed; what submenus hold is
    // read but left out.
    for (const MenuNode& node : root.children) {
        MenuEntry entry;
        entry.id = node.id;
        entry.label = withoutMnemonic(node.properties.value(QStringLiteral("label")).toString());
        entry.type = node.properties.value(QStringLiteral("type")).toString();
        // The protocol lets a program omit properties that have their default value, so a missing
        // enabled or visible means true.
        entry.enabled = node.properties.value(QStringLiteral("enabled"), true).toBool();
        entry.visible = node.properties.value(QStringLiteral("visible"), true).toBool();
        entries.append(entry);
    }
    return entries;
}

bool NotificationAreaHost::clickMenuItem(const QString& label)
{
    const QString menuPath = property(QStringLiteral("Menu")).value<QDBusObjectPath>().path();
    // The ids come from a fresh read of the menu. The first entry with this label is taken, and
    // its enabled and visible flags play no part.
    for (const MenuEntry& entry : menu()) {
        if (entry.label != label)
            continue;
        // The event takes the entry's id, the event's name, a data variant and a time in seconds;
        // the 0 only fills the data's place.
        const QDBusMessage reply = callItem(menuPath, menuInterface, QStringLiteral("Event"),
            { entry.id, QStringLiteral("clicked"), QVariant::fromValue(QDBusVariant(0)),
                uint(QDateTime::currentSecsSinceEpoch()) });
        return reply.type() == QDBusMessage::ReplyMessage;
    }
    return false;
}

} // namespace qv::test

#include "NotificationAreaHost.moc"
