#pragma once

#include "trace/ChatOperation.h"
#include "ui/reply/ActivityArc.h"
#include "ui/reply/ThinkingInk.h"

#include <QWidget>
#include <functional>

class QLabel;
class QPushButton;
class QVBoxLayout;
class OperationCodeViewer;

using OpenInspectorFile = std::function<void(const OperationCodePreview&)>;

// "+12 −3" of a file change, empty when there is neither.
QString changeCountsHtml(const OperationCodePreview& preview, const ThinkingInk& ink);
// The same for a step: nothing for a write that failed, was refused or was
// stopped, since none of its lines reached the file.
QString changeCountsHtml(const ChatOperation& operation, const ThinkingInk& ink);

// One step of a trace: state mark, icon, title, target, status, and the
// buttons that unfold its terminal output or its code change.
class ThinkingStepRow : public QWidget {
    Q_OBJECT

public:
    // awaitingApproval: the active step waits on its card and has done nothing yet.
    ThinkingStepRow(const ChatOperation& row, bool active, bool awaitingApproval,
                    const std::optional<QString>& extraBadge, const ThinkingInk& ink,
                    OpenInspectorFile openInspectorFile = {}, QWidget* parent = nullptr);

    static QString title(const ChatOperation& row, bool active, bool awaitingApproval = false);
    // "通过" / "退出码 N", "终端输出", or the result label.
    static std::optional<QString> status(const ChatOperation& row, bool* pill = nullptr);
    // Lines times 15 plus 16, at most 175.
    static int outputHeight(const QString& output);
    static QString codeButtonTitle(const OperationCodePreview& preview, bool showing);

    const ChatOperation& operation() const { return m_row; }
    bool active() const { return m_active; }
    QPushButton* outputButton() const { return m_outputButton; }
    QPushButton* codeButton() const { return m_codeButton; }
    // "查看画面", for a step with a screenshot.
    QPushButton* pictureButton() const { return m_pictureButton; }
    bool showingOutput() const { return m_showingOutput; }
    bool showingCode() const { return m_showingCode; }

private:
    void refresh();
    void addApplyNote(QVBoxLayout* column);
    QWidget* makeOutput() const;

    ChatOperation m_row;
    bool m_active;
    ThinkingInk m_ink;
    OpenInspectorFile m_open;
    bool m_showingOutput = false;
    bool m_showingCode = false;
    QPushButton* m_outputButton = nullptr;
    QPushButton* m_codeButton = nullptr;
    QPushButton* m_pictureButton = nullptr;
    QLabel* m_statusLabel = nullptr;
    QWidget* m_output = nullptr;
    int m_outputAt = 0;
    OperationCodeViewer* m_viewer = nullptr;
};
