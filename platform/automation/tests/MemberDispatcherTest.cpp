// Calling members by name on objects of this process, with the argument conversions.
#include "platform/automation/AutomationError.h"
#include "platform/automation/AutomationObject.h"
#include "platform/runtime/AutomationTypes.h"
#include "platform/automation/BusIntrospection.h"
#include "platform/automation/MemberDispatcher.h"

#include <gtest/gtest.h>

using namespace qv;

namespace {

// Each member stands for one case of dispatch by name: a writable and a read-only property, a
// property with an argument, an object property, an optional argument, by-reference arguments and
// a date. The tests find members by these spellings, so a rename here needs the same rename in the
// strings of the tests and of the class info.
class Sample : public AutomationObject
{
    Q_OBJECT
    Q_PROPERTY(QString Name READ Name WRITE setName)
    Q_PROPERTY(int ReadOnly READ ReadOnly)
    Q_CLASSINFO("DefaultMember", "Content")
    Q_CLASSINFO("Changes", "Swap put_Content")
public:
    QString Name() const { return m_name; }
    void setName(const QString& name) { m_name = name; }
    int ReadOnly() const { return 1; }

    // A property with an argument: read through its method, assigned through put_.
    Q_INVOKABLE QVariant Content(const QString& key = QString()) const { return m_content.value(key); }
    // The key comes first and the assigned value last: assigning 5 to Content with the argument
    // "k" arrives here as ("k", 5).
    Q_INVOKABLE void put_Content(const QString& key, const QVariant& value) { m_content.insert(key, value); }
    // Reached by setting "Partner"; the putref_ prefix takes an object assignment, as put_ takes a
    // value.
    Q_INVOKABLE void putref_Partner(const qv::ObjectHandle& partner) { m_partner = partner; }
    Q_INVOKABLE qv::ObjectHandle Partner() const { return m_partner; }
    // The narrow type of b gives the overflow case its limit of 32767, and the default of c lets a
    // call pass two arguments: "a" and 7 give "a7T".
    Q_INVOKABLE QString Join(const QString& a, qint16 b, bool c = true)
    {
        return a + QString::number(b) + (c ? QStringLiteral("T") : QStringLiteral("F"));
    }
    // The references are not const, so the swapped values can travel back into the caller's
    // argument list.
    Q_INVOKABLE void Swap(QVariant& a, QVariant& b) { std::swap(a, b); }
    Q_INVOKABLE qv::AutomationDate When(const qv::AutomationDate& date) { return date; }

private:
    QString m_name;
    QVariantMap m_content;
    ObjectHandle m_partner;
};

// Gives 0 when the call throws nothing, so a failure that does not happen shows up as a wrong
// number. Other exception types pass through to the test.
qint32 errorNumber(const std::function<void()>& call)
{
    try {
        call();
    } catch (const AutomationError& e) {
        return e.number();
    }
    return 0;
}

// A member changes what it serves when its class names it in "Changes" (any letter case), or when
// it assigns a property; every other call only reads. The introspection marks the changing methods.
TEST(MemberDispatcherTest, AMemberChangesWhatItsClassSaysOrAPropertyItAssigns)
{
    const QMetaObject* mo = &Sample::staticMetaObject;
    EXPECT_TRUE(MemberDispatcher::changes(mo, QStringLiteral("Swap"), InvokeKind::Method));
    EXPECT_TRUE(MemberDispatcher::changes(mo, QStringLiteral("swap"), InvokeKind::Method));
    // Neither Name nor Partner is listed in "Changes": the kind of call alone decides here, and
    // reading the same Name with Get below changes nothing.
    EXPECT_TRUE(MemberDispatcher::changes(mo, QStringLiteral("Name"), InvokeKind::Let));
    EXPECT_TRUE(MemberDispatcher::changes(mo, QStringLiteral("Partner"), InvokeKind::Set));
    EXPECT_FALSE(MemberDispatcher::changes(mo, QStringLiteral("Join"), InvokeKind::Method));
    EXPECT_FALSE(MemberDispatcher::changes(mo, QStringLiteral("Name"), InvokeKind::Get));
    EXPECT_FALSE(MemberDispatcher::changes(mo, QString(), InvokeKind::Method));
    const QString xml = BusIntrospection::objectXml(mo, QStringLiteral("Sample"));
    // Cuts out one method's element, from its opening tag up to its closing one, so that a mark on
    // a neighbouring method cannot count for it. A method that is not found gives empty text.
    const auto method = [&](const char* name) {
        const qsizetype at = xml.indexOf(QStringLiteral("<method name=\"%1\">").arg(QLatin1String(name)));
        return at < 0 ? QString() : xml.mid(at, xml.indexOf(QStringLiteral("</method>"), at) - at);
    };
    const QString marked = QStringLiteral("org.qv.Automation1.Changes");
    EXPECT_TRUE(method("Swap").contains(marked));
    EXPECT_TRUE(method("put_Content").contains(marked));
    // Checked first because empty text contains no mark either: without this, a missing Join would
    // pass the next line.
    EXPECT_FALSE(method("Join").isEmpty());
    EXPECT_FALSE(method("Join").contains(marked));
    // Counted over the whole text, so a mark on any method besides Swap and put_Content fails the
    // test.
    EXPECT_EQ(xml.count(marked), 2);
}

TEST(MemberDispatcherTest, MethodsAndPropertiesByName)
{
    const ObjectHandle object(std::make_shared<Sample>());
    object.let(QStringLiteral("Name"), QStringLiteral("first"));
    EXPECT_EQ(object.get(QStringLiteral("Name")).toString(), QStringLiteral("first"));
    EXPECT_EQ(object.get(QStringLiteral("name")).toString(), QStringLiteral("first")) << "names ignore case";

    EXPECT_EQ(object.call(QStringLiteral("Join"), { QStringLiteral("a"), 7 }).toString(), QStringLiteral("a7T"));
    EXPECT_EQ(object.call(QStringLiteral("Join"), { QStringLiteral("a"), 7, false }).toString(), QStringLiteral("a7F"));

    object.let(QStringLiteral("Content"), 5, { QStringLiteral("k") });
    EXPECT_EQ(object.get(QStringLiteral("Content"), { QStringLiteral("k") }).toInt(), 5);
    // An empty name falls to the member named by the "DefaultMember" class info, Content, with the
    // same key.
    EXPECT_EQ(object.get(QString(), { QStringLiteral("k") }).toInt(), 5) << "the default member";

    const ObjectHandle partner(std::make_shared<Sample>());
    object.set(QStringLiteral("Partner"), partner);
    // Compares identity: both objects are fresh Samples, so comparing their contents could not
    // tell them apart.
    EXPECT_TRUE(toHandle(object.get(QStringLiteral("Partner"))).isSameObject(partner));
    EXPECT_EQ(object.typeName(), QStringLiteral("Sample"));
}

TEST(MemberDispatcherTest, ByReferenceArgumentsAreWrittenBack)
{
    const ObjectHandle object(std::make_shared<Sample>());
    // A named list, since the call writes into it. The two values differ in type, which shows that
    // each slot takes the type of its new value too.
    QVariantList args{ 1, QStringLiteral("two") };
    object.call(QStringLiteral("Swap"), args);
    EXPECT_EQ(args, (QVariantList{ QStringLiteral("two"), 1 }));
}

TEST(MemberDispatcherTest, FailuresCarryTheRunTimeErrorNumbers)
{
    const ObjectHandle object(std::make_shared<Sample>());
    struct Case
    {
        const char* what;
        std::function<void()> call;
        qint32 number;
    };
    // The calls are only stored here and run in the loop below; they hold object by reference, so
    // it has to outlive the table. Join takes at most three arguments, and 40000 is a valid int
    // that does not fit its qint16. Assigning a read-only property reports the same number as an
    // unknown member.
    const Case cases[] = {
        { "unknown member", [&] { object.call(QStringLiteral("Nope")); }, AutomationError::MemberNotFound },
        { "too many arguments", [&] { object.call(QStringLiteral("Join"), { 1, 2, 3, 4 }); }, AutomationError::WrongArgumentCount },
        { "Integer overflow", [&] { object.call(QStringLiteral("Join"), { QStringLiteral("a"), 40000 }); }, AutomationError::Overflow },
        { "text that is no number", [&] { object.call(QStringLiteral("Join"), { QStringLiteral("a"), QStringLiteral("x") }); }, AutomationError::TypeMismatch },
        { "read-only property", [&] { object.let(QStringLiteral("ReadOnly"), 2); }, AutomationError::MemberNotFound },
        { "object where a value goes", [&] { object.call(QStringLiteral("Join"), { toVariant(object), 1 }); }, AutomationError::TypeMismatch },
        { "text that is no date", [&] { object.call(QStringLiteral("When"), { QStringLiteral("no date") }); }, AutomationError::TypeMismatch },
        { "call on Nothing", [&] { ObjectHandle().call(QStringLiteral("Join")); }, AutomationError::ObjectNotSet },
    };
    for (const Case& c : cases)
        EXPECT_EQ(errorNumber(c.call), c.number) << c.what;
}

// The ties 0.5, 1.5 and 2.5 go to 0, 2 and 2, where rounding half up would give 1, 2 and 3.
// 32767.4 is above the largest qint16 yet converts, since it rounds to 32767.
TEST(MemberDispatcherTest, WholeNumbersRoundHalfToEven)
{
    const struct
    {
        double in;
        qint16 out;
    } cases[] = { { 0.5, 0 }, { 1.5, 2 }, { 2.5, 2 }, { -2.5, -2 }, { 3.49, 3 }, { 32767.4, 32767 } };
    for (const auto& c : cases) {
        const QVariant converted = MemberDispatcher::convertArgument(c.in, QMetaType::fromType<qint16>());
        EXPECT_EQ(converted.value<qint16>(), c.out) << c.in;
    }
    EXPECT_EQ(MemberDispatcher::convertArgument(QStringLiteral("true"), QMetaType::fromType<bool>()).toBool(), true);
    EXPECT_EQ(MemberDispatcher::convertArgument(false, QMetaType::fromType<QString>()).toString(), QStringLiteral("False"));
    // True becomes -1 as a number, not the 1 that C++ gives.
    EXPECT_EQ(MemberDispatcher::convertArgument(true, QMetaType::fromType<int>()).toInt(), -1);
}

} // namespace

#include "MemberDispatcherTest.moc"
