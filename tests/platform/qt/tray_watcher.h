// Qt tests: a StatusNotifierWatcher of our own, on a private session bus, that a tray icon
// registers with.
#pragma once

#include <QDBusConnection>
#include <QDBusPendingCall>
#include <QDBusVirtualObject>
#include <QThread>
#include <QVariant>
#include <atomic>
#include <mutex>
#include <string>
#include <vector>

namespace qtest {

// Counts the signals a tray item sends that a host answers by reading the item again.
class ItemSignalTally : public QObject {
    Q_OBJECT
public:
    int NewIcons() const { return newIcons_.load(); }
    int NewToolTips() const { return newToolTips_.load(); }
public Q_SLOTS:
    void NewIcon() { ++newIcons_; }
    void NewToolTip() { ++newToolTips_; }

private:
    std::atomic<int> newIcons_{0};
    std::atomic<int> newToolTips_{0};
};

// Owns org.kde.StatusNotifierWatcher on a connection of its own, served by a thread of its
// own, and says a host is registered, as a desktop's tray does.
class TrayWatcher : public QDBusVirtualObject {
public:
    TrayWatcher();
    ~TrayWatcher() override;

    // The services that registered an item, in order.
    std::vector<QString> Items();
    // Calls a method of the item that registered first, without waiting for it.
    QDBusPendingCall CallItem(const QString& method, const QVariantList& args);
    // Reads a property of that item, without waiting for the answer.
    QDBusPendingCall ItemProperty(const QString& name);
    // The NewIcon and NewToolTip signals any item has sent since the watcher came.
    int NewIconSignals() const { return tally_.NewIcons(); }
    int NewToolTipSignals() const { return tally_.NewToolTips(); }

    QString introspect(const QString& path) const override;
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override;

private:
    QThread thread_;
    QDBusConnection connection_;
    std::mutex lock_;
    std::vector<QString> items_;
    ItemSignalTally tally_;
};

// The largest picture of the item that registered first (its IconPixmap property), as
// ARGB bytes in network order; width 0 when there is none.
struct IconPixmap {
    int width = 0;
    int height = 0;
    QByteArray argb;
};
IconPixmap LargestIconPixmap(TrayWatcher& watcher);

}  // namespace qtest
