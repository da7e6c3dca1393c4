// Qt tests: a StatusNotifierWatcher of our own, on a private session bus, that a tray icon
// registers with.
#include "tests/platform/qt/tray_watcher.h"

#include <QDBusArgument>
#include <QDBusVariant>

#include "tests/platform/qt/qt_app.h"

#include <QDBusMessage>
#include <QDBusVariant>
#include <QStringList>

namespace qtest {
namespace {

// Plays the desktop's side of the StatusNotifier protocol: it takes the watcher's bus name, notes
// which services register an item, and lets a test call or read the first of them. Bus calls
// arrive on the watcher's own thread while tests ask from theirs, so the item list is shared under
// lock_ and the signal counts are atomic. A test waits until Items() is not empty before it uses
// the item, and reads replies by pumping messages until the pending call finishes.
const QString kWatcher = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");
const QString kItem = QStringLiteral("org.kde.StatusNotifierItem");

}  // namespace

TrayWatcher::TrayWatcher()
    : connection_(QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("test-watcher"))) {
    thread_.start();
    moveToThread(&thread_);  // calls to the watcher are answered there, whatever the UI does
    tally_.moveToThread(&thread_);
    // The object is in place before the name is taken, so a client that reacts to the name finds
    // something to answer it.
    connection_.registerVirtualObject(QStringLiteral("/StatusNotifierWatcher"), this);
    connection_.registerService(kWatcher);
    const QString item = QStringLiteral("/StatusNotifierItem");
    // An empty service name accepts the signal from any sender. SLOT() needs a class with
    // Q_OBJECT, which the tally has and the watcher does not.
    connection_.connect(QString(), item, kItem, QStringLiteral("NewIcon"), &tally_, SLOT(NewIcon()));
    connection_.connect(QString(), item, kItem, QStringLiteral("NewToolTip"), &tally_, SLOT(NewToolTip()));
}

// The name and object are given back first, so that a later watcher can take them. The thread must
// have ended before its QThread is destroyed, which Qt treats as fatal while it runs.
TrayWatcher::~TrayWatcher() {
    connection_.unregisterService(kWatcher);
    connection_.unregisterObject(QStringLiteral("/StatusNotifierWatcher"));
    thread_.quit();
    thread_.wait();
}

std::vector<QString> TrayWatcher::Items() {
    std::lock_guard<std::mutex> g(lock_);
    return items_;
}

QDBusPendingCall TrayWatcher::CallItem(const QString& method, const QVariantList& args) {
    // Items() copies the list on each call, but the list only grows at its end, so front() names
    // the same service both times.
    QString service = Items().empty() ? QString() : Items().front();
    QDBusMessage call = QDBusMessage::createMethodCall(service, QStringLiteral("/StatusNotifierItem"), kItem, method);
    call.setArguments(args);
    return connection_.asyncCall(call);
}

QDBusPendingCall TrayWatcher::ItemProperty(const QString& name) {
    QString service = Items().empty() ? QString() : Items().front();
    QDBusMessage get = QDBusMessage::createMethodCall(service, QStringLiteral("/StatusNotifierItem"), kProperties,
                                                      QStringLiteral("Get"));
    // Properties.Get takes the interface and then the property name.
    get << kItem << name;
    return connection_.asyncCall(get);
}

QString TrayWatcher::introspect(const QString&) const {
    return QStringLiteral(
        "<interface name=\"org.kde.StatusNotifierWatcher\">"
        "<method name=\"RegisterStatusNotifierItem\"><arg name=\"service\" type=\"s\" direction=\"in\"/></method>"
        "<method name=\"RegisterStatusNotifierHost\"><arg name=\"service\" type=\"s\" direction=\"in\"/></method>"
        "<property name=\"RegisteredStatusNotifierItems\" type=\"as\" access=\"read\"/>"
        "<property name=\"IsStatusNotifierHostRegistered\" type=\"b\" access=\"read\"/>"
        "<property name=\"ProtocolVersion\" type=\"i\" access=\"read\"/>"
        "<signal name=\"StatusNotifierItemRegistered\"><arg type=\"s\"/></signal>"
        "<signal name=\"StatusNotifierItemUnregistered\"><arg type=\"s\"/></signal>"
        "<signal name=\"StatusNotifierHostRegistered\"/>"
        "</interface>");
}

// Returning false makes Qt answer the caller with an error, so each handled call must send its own
// reply and return true.
bool TrayWatcher::handleMessage(const QDBusMessage& message, const QDBusConnection& connection) {
    const QString member = message.member();
    if (message.interface() == kWatcher && member == QLatin1String("RegisterStatusNotifierItem")) {
        QString service = message.arguments().value(0).toString();
        // A unique name such as ":1.7" is kept. A path such as "/StatusNotifierItem", a well-known
        // name or a missing argument is replaced by the sender's unique name, which can be called
        // directly.
        if (!service.startsWith(QLatin1Char(':'))) service = message.service();  // a path: its sender
        {
            // Stored before the reply goes out, so an item that has its answer is already in
            // Items(). The braces release the lock before sending.
            std::lock_guard<std::mutex> g(lock_);
            items_.push_back(service);
        }
        connection.send(message.createReply());
        return true;
    }
    if (message.interface() == kWatcher && member == QLatin1String("RegisterStatusNotifierHost")) {
        connection.send(message.createReply());
        return true;
    }
    if (message.interface() == kProperties && (member == QLatin1String("Get") || member == QLatin1String("GetAll"))) {
        QStringList items;
        for (const QString& s : Items()) items << s + QStringLiteral("/StatusNotifierItem");
        QVariantMap all{{QStringLiteral("RegisteredStatusNotifierItems"), items},
                        {QStringLiteral("IsStatusNotifierHostRegistered"), true},
                        {QStringLiteral("ProtocolVersion"), 0}};
        if (member == QLatin1String("GetAll")) {
            connection.send(message.createReply(all));
            return true;
        }
        QString name = message.arguments().value(1).toString();
        if (!all.contains(name)) return false;
        // The reply to Get must be a D-Bus variant, hence the wrapping; GetAll's map is sent with
        // variants as its values already.
        connection.send(message.createReply(QVariant::fromValue(QDBusVariant(all.value(name)))));
        return true;
    }
    return false;
}

}  // namespace qtest

namespace qtest {

// Gives an empty picture when the call times out or the item answers with an error. It pumps
// messages while it waits, since the item may live in this very process and need its UI thread to
// answer.
IconPixmap LargestIconPixmap(TrayWatcher& watcher) {
    IconPixmap best;
    QDBusPendingCall call = watcher.ItemProperty(QStringLiteral("IconPixmap"));
    if (!PumpUntil([&] { return call.isFinished(); })) return best;
    QDBusMessage reply = call.reply();
    if (reply.type() != QDBusMessage::ReplyMessage) return best;
    // The property is an array of structures (width, height, bytes), which Qt leaves undecoded, so
    // it is walked by hand. The argument is const because the reading overloads of beginArray and
    // beginStructure are the const ones.
    const QDBusArgument arg = reply.arguments().value(0).value<QDBusVariant>().variant().value<QDBusArgument>();
    arg.beginArray();
    while (!arg.atEnd()) {
        IconPixmap p;
        arg.beginStructure();
        arg >> p.width >> p.height >> p.argb;
        arg.endStructure();
        // A picture counts only if it has four bytes for each pixel, so 16 by 16 needs at least
        // 1024. Readers can then index by width and height without passing the end. Of equal sizes
        // the first is kept.
        if (p.width * p.height > best.width * best.height && p.argb.size() >= p.width * p.height * 4) best = p;
    }
    arg.endArray();
    return best;
}

}  // namespace qtest
