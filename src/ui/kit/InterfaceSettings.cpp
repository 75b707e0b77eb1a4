/*
 * Reads and writes interface choices straight through a UserDefaults store, keeping no copy of a
 * value, so each getter sees what is stored at that moment. Setters all go through write(), which
 * saves and then emits changed with the key on every live instance that refers to the same store
 * object. The enums are stored as text, and the RawValue functions must produce exactly the words
 * the getters compare with.
 */
#include "ui/kit/InterfaceSettings.h"

#include "platform/UserDefaults.h"
#include "skins/SkinChoice.h"

#include <QList>
#include <cmath>
#include <QPointer>

namespace {

// Every live instance, so a write through one reaches the others over the same store.
QList<InterfaceSettings*>& instances()
{
    static QList<InterfaceSettings*> list;
    return list;
}

}  // namespace

QString interfaceLayoutRawValue(InterfaceLayout layout)
{
    return layout == InterfaceLayout::softwareEngineering ? QStringLiteral("softwareEngineering")
                                                          : QStringLiteral("daily");
}

QString followUpDeliveryRawValue(FollowUpDelivery delivery)
{
    return delivery == FollowUpDelivery::queue ? QStringLiteral("queue") : QStringLiteral("steer");
}

QString sendShortcutRawValue(SendShortcut shortcut)
{
    // The stored word for returnKey is "enter", not the enumerator's name.
    return shortcut == SendShortcut::cmdEnter ? QStringLiteral("cmdEnter") : QStringLiteral("enter");
}

InterfaceSettings::InterfaceSettings(UserDefaults& defaults, QObject* parent) : QObject(parent), m_defaults(defaults)
{
    instances().append(this);
}

InterfaceSettings::~InterfaceSettings()
{
    // write() walks this list, so an instance has to leave it before its memory goes.
    instances().removeAll(this);
}

void InterfaceSettings::write(const QString& key, const QVariant& value)
{
    // The value is set and synced before anyone is told, so a slot that calls a getter reads the
    // new one.
    m_defaults.setValue(key, value);
    m_defaults.sync();
    // Walks a copy, as a slot may create an instance and so append to the list. Stores are matched
    // by address, and the writing instance is notified too, even when the value is the same as
    // before.
    for (InterfaceSettings* settings : QList<InterfaceSettings*>(instances()))
        if (&settings->m_defaults == &m_defaults)
            emit settings->changed(key);
}

InterfaceLayout InterfaceSettings::interfaceLayout() const
{
    // A missing or unknown text falls to daily; only the exact, case-sensitive word selects the
    // other layout.
    return m_defaults.string(layoutKey) == QStringLiteral("softwareEngineering") ? InterfaceLayout::softwareEngineering
                                                                                 : InterfaceLayout::daily;
}

void InterfaceSettings::setInterfaceLayout(InterfaceLayout layout)
{
    write(layoutKey, interfaceLayoutRawValue(layout));
}

FollowUpDelivery InterfaceSettings::followUpDelivery() const
{
    // Here steer is the fallback, although queue comes first in the enum.
    return m_defaults.string(followUpKey) == QStringLiteral("queue") ? FollowUpDelivery::queue
                                                                      : FollowUpDelivery::steer;
}

void InterfaceSettings::setFollowUpDelivery(FollowUpDelivery delivery)
{
    write(followUpKey, followUpDeliveryRawValue(delivery));
}

SendShortcut InterfaceSettings::sendShortcut() const
{
    return m_defaults.string(sendShortcutKey) == QStringLiteral("cmdEnter") ? SendShortcut::cmdEnter
                                                                             : SendShortcut::returnKey;
}

void InterfaceSettings::setSendShortcut(SendShortcut shortcut)
{
    write(sendShortcutKey, sendShortcutRawValue(shortcut));
}

QString InterfaceSettings::skinID() const
{
    return skinchoice::storedID(m_defaults);
}

void InterfaceSettings::setSkinID(const QString& id)
{
    // Stored under the skin module's own key, but announced through changed like the other
    // settings.
    write(skinchoice::key, id);
}

double InterfaceSettings::browserSplitFraction() const
{
    const double fraction = m_defaults.number(splitFractionKey).value_or(defaultSplitFraction);
    // A stored nan or infinity is replaced by 0.46 just as a missing number is; finite values are
    // returned as stored.
    return std::isfinite(fraction) ? fraction : defaultSplitFraction;
}

void InterfaceSettings::setBrowserSplitFraction(double fraction)
{
    write(splitFractionKey, fraction);
}

bool InterfaceSettings::libraryGrid() const
{
    return m_defaults.boolean(libraryGridKey).value_or(false);
}

void InterfaceSettings::setLibraryGrid(bool grid)
{
    write(libraryGridKey, grid);
}

bool InterfaceSettings::libraryTemplates() const
{
    // Templates show until the user turns them off, whereas the grid above starts off.
    return m_defaults.boolean(libraryTemplatesKey).value_or(true);
}

void InterfaceSettings::setLibraryTemplates(bool shown)
{
    write(libraryTemplatesKey, shown);
}
