#pragma once

#include "ui/reply/ThinkingInk.h"

#include <QWidget>
#include <functional>

class QLabel;
class QPushButton;
class QScrollArea;

// A piece of reasoning in a trace: plain text, a collapsed summary the user
// can open (over 260 characters), or a bounded area that follows the end of
// a growing text (over 480 characters), scrolled at most every 0.12 s.
class ThinkingNoteRow : public QWidget {
    Q_OBJECT

public:
    enum class Form { text, summary, bounded };

    ThinkingNoteRow(const ThinkingInk& ink, bool boundedLiveScroll, bool autoCollapsedSummary,
                    std::function<void()> disclosureChanged = {}, QWidget* parent = nullptr);
    ~ThinkingNoteRow() override;

    void setText(const QString& text);
    // The characters of a longer text shown: its start after "…", or its
    // end while the area follows a growing text, each character capped; so
    // the lines of a text of more (each is laid out when it is measured).
    static constexpr qsizetype longestShown = 16'384;
    static constexpr qsizetype mostLinesShown = 400;
    static QString shownText(const QString& text, Form form);
    static Form form(const QString& text, bool boundedLiveScroll, bool autoCollapsedSummary);
    // "查看本轮思考推理（N 段）" with N the line feeds plus one.
    static QString summaryTitle(const QString& text, bool expanded);
    Form currentForm() const { return m_form; }
    bool expanded() const { return m_expanded; }
    QPushButton* summaryButton() const { return m_button; }
    int tailScrolls() const { return m_tailScrolls; }
    QLabel* noteLabel() const { return m_label; }
    // The text takes pointer selection only while hovered or opened.
    bool selectable() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rebuild();
    void followTail();
    void updateSelectable();

    ThinkingInk m_ink;
    bool m_bounded;
    bool m_summary;
    std::function<void()> m_disclosureChanged;
    QString m_text;
    qsizetype m_utf8Length = -1;
    Form m_form = Form::text;
    bool m_expanded = false;
    bool m_hovering = false;
    QLabel* m_label;
    QPushButton* m_button;
    QScrollArea* m_area;
    std::optional<qint64> m_lastTailScroll;
    unsigned long long m_tailTimer = 0;
    int m_tailScrolls = 0;
};
