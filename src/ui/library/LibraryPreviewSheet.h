#pragma once

#include "library/LibrarySpaceItem.h"

#include <QDialog>

class LibrarySpaceStore;

// The sheet that previews any library item, with "用系统应用打开" and "完成".
class LibraryPreviewSheet : public QDialog {
    Q_OBJECT

public:
    LibraryPreviewSheet(LibrarySpaceItem item, LibrarySpaceStore& store, QWidget* parent = nullptr);
};
