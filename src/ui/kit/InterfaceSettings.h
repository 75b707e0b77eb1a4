#pragma once

#include <QObject>
#include <QString>

class UserDefaults;

// Sidebar layout: "daily" (workspace menu, no rail) or "softwareEngineering" (module rail).
enum class InterfaceLayout { daily, softwareEngineering };
// Whether a message sent during a run steers it ("steer") or waits in the queue ("queue").
enum class FollowUpDelivery { queue, steer };
// The send key of the composer: "enter" or "cmdEnter".
enum class SendShortcut { returnKey, cmdEnter };

QString interfaceLayoutRawValue(InterfaceLayout layout);
QString followUpDeliveryRawValue(FollowUpDelivery delivery);
QString sendShortcutRawValue(SendShortcut shortcut);

// The stored interface choices under the keys the settings center binds too.
// A stored text that names no case reads as the default. Every instance over
// the same defaults store hears the changes written through any of them.
class InterfaceSettings : public QObject {
    Q_OBJECT

public:
    static inline const QString layoutKey = QStringLiteral("Halvex.interfaceLayout");
    static inline const QString followUpKey = QStringLiteral("Halvex.followUpDelivery");
    static inline const QString sendShortcutKey = QStringLiteral("Halvex.sendShortcut");
    static inline const QString splitFractionKey = QStringLiteral("Halvex.browserSplitFraction");
    static inline const QString libraryGridKey = QStringLiteral("Halvex.Library.grid");
    static inline const QString libraryTemplatesKey = QStringLiteral("Halvex.Library.templates");
    static constexpr double defaultSplitFraction = 0.46;

    explicit InterfaceSettings(UserDefaults& defaults, QObject* parent = nullptr);
    ~InterfaceSettings() override;

    UserDefaults& defaults() const { return m_defaults; }

    InterfaceLayout interfaceLayout() const;
    void setInterfaceLayout(InterfaceLayout layout);
    FollowUpDelivery followUpDelivery() const;
    void setFollowUpDelivery(FollowUpDelivery delivery);
    SendShortcut sendShortcut() const;
    void setSendShortcut(SendShortcut shortcut);
    QString skinID() const;
    void setSkinID(const QString& id);
    double browserSplitFraction() const;
    void setBrowserSplitFraction(double fraction);
    bool libraryGrid() const;
    void setLibraryGrid(bool grid);
    bool libraryTemplates() const;
    void setLibraryTemplates(bool shown);

signals:
    void changed(const QString& key);

private:
    void write(const QString& key, const QVariant& value);

    UserDefaults& m_defaults;
};
