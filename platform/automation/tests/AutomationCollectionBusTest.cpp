// A collection walked from another process: this test process serves a shelf whose Books are a
// collection of objects; a second process counts them, takes them by position, by key and as the
// default member, enumerates them and sees the failures of missing elements.
#include "platform/automation/AutomationBus.h"
#include "platform/automation/AutomationCollection.h"

#include <QProcess>
#include <QTest>
#include <gtest/gtest.h>

using namespace qv;

namespace {

class Book : public AutomationObject
{
    Q_OBJECT
    Q_PROPERTY(QString Name READ Name)
public:
    explicit Book(QString name)
        : m_name(std::move(name))
    {
    }
    QString Name() const { return m_name; }

private:
    QString m_name;
};

class Shelf : public AutomationObject
{
    Q_OBJECT
public:
    Shelf()
    {
        m_books->add(std::make_shared<Book>(QStringLiteral("Periods"))->handle(), QStringLiteral("1"));
        m_books->add(std::make_shared<Book>(QStringLiteral("Agents"))->handle(), QStringLiteral("Agents"));
        m_books->add(std::make_shared<Book>(QStringLiteral("Found"))->handle());
    }
    Q_INVOKABLE qv::ObjectHandle Books() { return m_books->handle(); }

private:
    std::shared_ptr<AutomationCollection> m_books = AutomationCollection::make();
};

TEST(AutomationCollectionBusTest, AnotherProcessWalksTheCollection)
{
    AutomationBus& bus = AutomationBus::instance();
    bus.registerClass(
        QStringLiteral("QVCollectionTest"), QStringLiteral("Shelf"), [] { return std::make_shared<Shelf>(); });
    QString error;
    ASSERT_TRUE(bus.registerServer(QStringLiteral("QVCollectionTest"), &error)) << error.toStdString();

    QProcess peer;
    peer.start(QStringLiteral(QV_COLLECTION_PEER), {});
    ASSERT_TRUE(peer.waitForStarted());
    // This process serves the peer's calls meanwhile.
    ASSERT_TRUE(QTest::qWaitFor([&] { return peer.state() == QProcess::NotRunning; }, 60000));
    EXPECT_EQ(peer.exitCode(), 0) << peer.readAllStandardError().toStdString();
    const QStringList lines = QString::fromUtf8(peer.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    EXPECT_EQ(lines,
        QStringList({
            "Collection 3",
            "1 Periods",
            "3 Found",
            "'1' Periods",
            "'agents' Agents",
            "default 2 Agents",
            "items Periods Agents Found",
            "4 failed 9",
            "'Found' failed 5",
        }));
    // The peer's references are all given back.
    EXPECT_TRUE(QTest::qWaitFor([&] { return bus.exportedObjectCount() == 0; }, 30000));
}

} // namespace

#include "AutomationCollectionBusTest.moc"
