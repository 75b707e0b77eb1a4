#pragma once

#include "library/LibrarySpaceItem.h"
#include "ui/library/LibraryEditorLines.h"

#include <QDialog>

class LibrarySpaceStore;
class QLabel;
class QPlainTextEdit;
class QPushButton;

// The sheet in which a plain-text, Markdown or HTML item is edited and saved
// back to its file. Saving goes through the store, which refuses when the
// file changed since it was loaded; a changed text leaves only by a save or
// by "关闭" with its confirmation.
class LibraryTextEditor : public QDialog {
    Q_OBJECT

public:
    static constexpr qint64 sizeLimit = 4000000;

    LibraryTextEditor(LibrarySpaceItem item, LibrarySpaceStore& store, QWidget* parent = nullptr);

    bool isLoaded() const { return m_loaded; }
    bool isChanged() const;
    QString errorText() const { return m_error; }
    // The text a save writes: the file's own line ends and characters where
    // nothing was typed.
    QString text() const;
    void setText(const QString& text);

    // "关闭": at once when unchanged, else after "放弃本次编辑？".
    void requestClose();
    void save();

    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void load();
    void showError(const QString& message);
    void updateState();

    LibrarySpaceItem m_item;
    LibrarySpaceStore& m_store;
    QString m_original;  // the file's text as read
    QString m_mark;      // its byte order mark, if any
    LibraryEditorLines m_lines;
    QString m_error;
    bool m_loaded = false;
    bool m_saving = false;
    bool m_closing = false;
    QPlainTextEdit* m_editor = nullptr;
    QPushButton* m_save = nullptr;
    QLabel* m_errorLine = nullptr;
};
