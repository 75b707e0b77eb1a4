#pragma once

#include "library/MaterialTemplate.h"

#include <QAbstractButton>
#include <QDialog>
#include <optional>

class LibrarySpaceStore;

// A template card: the thumbnail (painted inside the card, at the ratio 1.4),
// the title and a caption. With no template it is the card that opens the
// whole template list.
class LibraryTemplateCard : public QAbstractButton {
    Q_OBJECT

public:
    LibraryTemplateCard(std::optional<MaterialTemplate> kind, QWidget* parent = nullptr);

    std::optional<MaterialTemplate> kind() const { return m_kind; }
    QString caption() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::optional<MaterialTemplate> m_kind;
};

// The template gallery sheet "模板库": one card per template; closing it in
// any way tells the store, which then opens an item made from it.
class LibraryTemplateGallery : public QDialog {
    Q_OBJECT

public:
    LibraryTemplateGallery(LibrarySpaceStore& store, QWidget* parent = nullptr);
};
