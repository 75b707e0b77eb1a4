#pragma once

#include "trace/CodeSelectionAnchor.h"
#include "trace/InspectorFileItem.h"
#include "ui/inspector/InspectorPreview.h"
#include "ui/inspector/PreviewSandbox.h"
#include "ui/kit/SkinPalette.h"

#include <QCoroTask>
#include <QMessageBox>
#include <QPointer>
#include <QUrl>
#include <QWidget>
#include <functional>
#include <optional>

class OperationCodeViewer;
class QHBoxLayout;
class QLabel;

class QToolButton;
class QVBoxLayout;

// One changed file in the inspector: a header with its path, language chip,
// view-mode picker or live-writing state, rollback control and file actions,
// over the file as its change, its full source or its live page. Its view
// state (full source, picked line, rollback progress) lasts as long as it
// does; the preview choice lives with the workbench.
class InspectorDocument : public QWidget {
    Q_OBJECT

public:
    struct Inputs {
        InspectorFileItem item;
        QList<QUrl> roots;
        std::optional<bool> previewChoice;
        bool canAnchor = false;  // a picked line becomes a code reference
        bool restored = false;
        // The item is live but its step waits on a card: nothing is written yet.
        bool awaitingApproval = false;
        // The item's answers, as the inspector's core gives them for roots.
        bool isNew = false;
        std::optional<QUrl> existingFile;
        bool canRollback = false;
        std::optional<QUrl> previewFile;
        bool prefersPreview = false;
    };
    struct Actions {
        std::function<void(std::optional<bool>)> setPreviewChoice;
        std::function<void(const CodeSelectionAnchor&)> anchor;
        // Rolls the file back off the main thread; the message, or a thrown error.
        std::function<QCoro::Task<QString>(InspectorFileItem item, QList<QUrl> roots)> rollback;
        std::function<void(const QString& message)> onRollback;
        std::function<void(const QString& path)> reveal;
        // Opens a page; the failure text comes back through the callback.
        std::function<void(const QUrl& page, std::function<void(const QString&)> onFailure)> openPage;
        PreviewSandbox sandbox;
    };

    InspectorDocument(Inputs inputs, Actions actions, SkinPalette ink, QWidget* parent = nullptr);

    // A newer state of the same file (a streamed write, a choice, a rollback).
    void apply(Inputs inputs);

    static bool previewable(const OperationCodePreview& preview);
    bool inPreviewMode() const;
    // The picker's value: 0 preview, 1 change, 2 full source.
    int pickerValue() const;
    void choose(int value);
    // The picker's options (value, title) for this file.
    QList<std::pair<int, QString>> pickerOptions() const;
    bool offersRollback() const;
    void rollback();
    // The action buttons' titles, left to right.
    QStringList actionTitles() const;
    void trigger(const QString& actionTitle);
    bool restoring() const { return m_restoring; }
    std::optional<int> selectedLine() const { return m_selectedLine; }
    QWidget* content() const { return m_content; }
    InspectorPreview* webPreview() const;
    OperationCodeViewer* codeViewer() const;
    QMessageBox* alert() const { return m_alert; }
    QWidget* header() const { return m_header; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void rebuildHeader();
    void rebuildContent();
    void layoutHeader();
    void confirmRollback();
    void showAlert(const QString& title, const QString& message, std::function<void()> dismissed);
    void pickLine(qsizetype line, const QString& text);
    bool insideRoots(const QUrl& file) const;
    InspectorPreview::Inputs previewInputs() const;

    Inputs m_inputs;
    Actions m_actions;
    SkinPalette m_ink;
    std::optional<int> m_selectedLine;
    bool m_restoring = false;
    bool m_fullSource = false;
    int m_refresh = 0;
    QVBoxLayout* m_layout;
    QWidget* m_header = nullptr;
    QWidget* m_breadcrumb = nullptr;
    QWidget* m_controls = nullptr;
    QWidget* m_actionRow = nullptr;
    QWidget* m_content = nullptr;
    bool m_contentPreview = false;
    QPointer<QMessageBox> m_alert;
};
