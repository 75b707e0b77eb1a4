// The texts a person reads in the window name the Linux keys and programs.
#include "../UiTestSupport.h"

#include "ui/settings/SettingsPages.h"

#include <QAbstractButton>
#include <QLabel>
#include <QMainWindow>
#include <gtest/gtest.h>

namespace {

// Every text and tooltip of the widget and its children.
QStringList shownTexts(const QWidget& root)
{
    // Widgets add their texts in order and nothing is deduplicated, so the same text may appear
    // more than once; the checks only ask whether a text is contained.
    QStringList texts;
    QList<QWidget*> widgets = root.findChildren<QWidget*>();
    // findChildren leaves the root itself out, so it goes in by hand. The cast is needed because
    // the list holds non-const pointers; the widgets are only read afterwards.
    widgets.prepend(const_cast<QWidget*>(&root));
    for (QWidget* widget : std::as_const(widgets)) {
        texts.append(widget->toolTip());
        texts.append(widget->accessibleName());
        if (auto* button = qobject_cast<QAbstractButton*>(widget))
            texts.append(button->text());
        if (auto* label = qobject_cast<QLabel*>(widget))
            texts.append(label->text());
    }
    // A widget without a tooltip or accessible name adds an empty string, and Qt compares a null
    // QString equal to an empty one, so this one call drops both kinds.
    texts.removeAll(QString());
    return texts;
}

// Passes on an empty list, so a caller should also look for a text it knows to be there.
void expectLinuxWording(const QStringList& texts)
{
    for (const QString& text : texts)
        for (const QString& mac : {QStringLiteral("⌘"), QStringLiteral("⌥"), QStringLiteral("Finder"), QStringLiteral("macOS")})
            EXPECT_FALSE(text.contains(mac)) << text.toStdString();
}

TEST(LinuxWording, SettingsAndWindowNameTheControlKey)
{
    uitest::WorkspaceHome home;
    auto workspace = home.open();
    InterfaceSettings interface(home.home.defaults());

    SettingsGeneralPage general(*workspace, interface, SkinPalette::classic(), {});
    const QStringList settingsTexts = shownTexts(general);
    // Besides naming the key, this shows that texts were really collected, without which the
    // wording check below would pass with nothing to read.
    EXPECT_TRUE(settingsTexts.contains(QStringLiteral("Ctrl + Enter")));
    expectLinuxWording(settingsTexts);

    QMainWindow window;
    auto* view = new DesktopView(*workspace, interface, &window);
    window.setCentralWidget(view);
    window.resize(1100, 760);
    window.show();
    // Events run before the texts are read, so that what the view sets up after being shown is in
    // the list.
    uitest::settle();
    const QStringList windowTexts = shownTexts(window);
    EXPECT_TRUE(windowTexts.contains(QStringLiteral("新聊天（Ctrl+N）")));
    expectLinuxWording(windowTexts);
}

}  // namespace
