/*
 * Lays out a title row, a divider and a preview for one item. The preview is built from the URL
 * the store gives, and opening the item elsewhere goes back through the store.
 */
#include "ui/library/LibraryPreviewSheet.h"

#include "ui/kit/ElidedLabel.h"
#include "library/LibrarySpaceStore.h"
#include "ui/library/MaterialPreview.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

// The click handler refers to the store, which must therefore outlive the sheet, but copies the
// item, as the parameter ends with the constructor.
LibraryPreviewSheet::LibraryPreviewSheet(LibrarySpaceItem item, LibrarySpaceStore& store, QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("LibraryPreviewSheet"));
    setWindowTitle(item.title);
    setMinimumSize(440, 320);
    resize(700, 470);
    auto* layout = new QVBoxLayout(this);
    // No side margins here, so the divider and the preview reach both edges; the header brings its
    // own 16.
    layout->setContentsMargins(0, 12, 0, 0);
    layout->setSpacing(9);
    auto* header = new QHBoxLayout;
    header->setContentsMargins(16, 0, 16, 0);
    // A long title is cut in its middle, so the buttons beside it stay in the sheet.
    auto* title = new ElidedLabel(item.title, Qt::ElideMiddle, this);
    title->setObjectName(QStringLiteral("LibrarySheetTitle"));
    QFont headline = title->font();
    headline.setBold(true);
    title->setFont(headline);
    header->addWidget(title, 1);
    auto* external = new QPushButton(QStringLiteral("用系统应用打开"), this);
    external->setObjectName(QStringLiteral("LibraryPreviewExternal"));
    // Push buttons in a dialog are auto default; switching that off here leaves Enter to 完成.
    external->setAutoDefault(false);
    auto* done = new QPushButton(QStringLiteral("完成"), this);
    done->setObjectName(QStringLiteral("LibraryPreviewDone"));
    header->addWidget(external);
    header->addWidget(done);
    layout->addLayout(header);
    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    layout->addWidget(divider);
    // An item without a URL still gets a preview widget, built with an empty string.
    layout->addWidget(new MaterialPreview(store.url(item).value_or(QString()), this), 1);
    connect(external, &QPushButton::clicked, this, [&store, item] { store.openExternally(item); });
    connect(done, &QPushButton::clicked, this, &QDialog::accept);
}
