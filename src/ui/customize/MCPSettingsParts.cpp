/*
 * Builds the small widgets of the MCP server editor: secondary text, headlines, dividers and tool
 * entries, and tells which plugin sign-ins use the browser. The functions keep no state; each
 * widget they create is owned by the parent passed in. A tool entry reuses the secondary style for
 * its note and its description, so both look alike.
 */
#include "ui/customize/MCPSettingsParts.h"

#include "base/TextControls.h"
#include "ui/kit/ClampedText.h"
#include "ui/kit/PlainText.h"
#include "ui/kit/SelectableLabel.h"

#include <QFrame>
#include <QLabel>
#include <QVBoxLayout>

namespace mcpsettingsparts {

void secondaryStyle(QWidget* widget, int pixelSize)
{
    QFont font = widget->font();
    font.setPixelSize(pixelSize);
    widget->setFont(font);
    QPalette palette = widget->palette();
    // The colour is copied once from the widget's current palette, so a later palette change needs
    // another call.
    palette.setColor(QPalette::WindowText, palette.color(QPalette::PlaceholderText));
    widget->setPalette(palette);
}

QLabel* secondaryLabel(const QString& text, int pixelSize, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    // Text is shown literally; with the automatic format, markup in it would be rendered.
    label->setTextFormat(Qt::PlainText);
    secondaryStyle(label, pixelSize);
    return label;
}

QLabel* headline(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    QFont font = label->font();
    font.setPixelSize(14);
    font.setWeight(QFont::DemiBold);
    label->setFont(font);
    return label;
}

QFrame* divider(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    // A plain frame is drawn in the WindowText colour, which is why the line's tint is set through
    // that role; alpha 30 of 255 is about 12% black.
    line->setFrameShadow(QFrame::Plain);
    QPalette palette = line->palette();
    palette.setColor(QPalette::WindowText, QColor(0, 0, 0, 30));
    line->setPalette(palette);
    return line;
}

QWidget* toolRow(const MCPFunction& tool, const QStringList& stale, const QFont& mono, QWidget* parent)
{
    auto* entry = new QWidget(parent);
    entry->setObjectName(QStringLiteral("MCPSettingsTool"));
    auto* stack = new QVBoxLayout(entry);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(2);
    // Written out so a line feed or a direction control cannot make it read as another name.
    auto* name = new SelectableLabel(text::escapedLayoutControls(tool.name), entry);
    name->setObjectName(QStringLiteral("MCPSettingsToolName"));
    name->setFont(mono);
    // A long name is cut at the pane's edge rather than widening it; the tooltip gives it whole.
    name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // Built from the label's escaped text, so the tooltip cannot show a control character that the
    // label wrote out.
    name->setToolTip(plaintext::toolTip(name->text()));
    stack->addWidget(name);
    // Compared by the raw name, since the stale list is not escaped; the label's text would miss a
    // name that escaping changed.
    if (stale.contains(tool.name))
        stack->addWidget(secondaryLabel(QStringLiteral("定义已变化或已移除，等待刷新"), 11, entry));
    if (!tool.description.isEmpty()) {
        auto* description = new ClampedText(tool.description, 2, entry);
        description->setObjectName(QStringLiteral("MCPSettingsToolDescription"));
        secondaryStyle(description, 11);
        stack->addWidget(description);
    }
    return entry;
}

bool signsInByBrowser(CatalogPlugin::Authorization authorization)
{
    using A = CatalogPlugin::Authorization;
    // For a kind of authorization not named here the answer is false, so a new browser sign-in
    // must be added to this list.
    return authorization == A::googleToken || authorization == A::githubToken || authorization == A::slackToken
        || authorization == A::outlookToken;
}

}  // namespace mcpsettingsparts
