#pragma once

#include "ui/inspector/InspectorDocument.h"
#include "ui/inspector/InspectorFileRules.h"

#include <QAbstractButton>
#include <QHash>
#include <QPointer>
#include <QSet>
#include <QWidget>

class QHBoxLayout;
class QScrollArea;
class QVBoxLayout;

// The workbench's review mode: a strip of file tabs over the document of the
// selected file, or, without files, an empty state that leads to the
// project's files or its uncommitted git changes. A document is kept while
// its file and candidate stay, so streamed writes update it in place.
class WorkbenchReviewPane : public QWidget {
    Q_OBJECT

public:
    struct Inputs {
        QList<InspectorFileItem> files;
        std::optional<QString> selectedPath;
        QList<QUrl> roots;               // none while a candidate is staged
        std::optional<QString> slot;     // the candidate on display
        bool canAnchor = false;
        QSet<QString> rolledBack;
        QHash<QString, bool> choices;    // resolved per file id
        bool hasFolder = false;
        bool isGit = false;
        bool awaitingApproval = false;   // the live step waits on its card
    };
    struct Actions {
        std::function<void(const QString& key)> select;
        std::function<void(const InspectorFileItem& item, std::optional<bool> choice)> setChoice;
        std::function<void(const InspectorFileItem& item, const QString& message)> rolledBack;
        std::function<void()> browse;
        std::function<void()> gitCheck;
        InspectorDocument::Actions document;  // the rest of each document's actions
    };

    WorkbenchReviewPane(InspectorFileRules rules, Actions actions, SkinPalette ink, QWidget* parent = nullptr);

    void apply(const Inputs& inputs);
    InspectorDocument* document() const { return m_document; }
    // The tab of a file key; none when not listed.
    QAbstractButton* tab(const QString& key) const { return m_tabs.value(key); }
    QStringList tabKeys() const { return m_order; }
    QWidget* emptyState() const { return m_empty; }

private:
    // What a file's tab shows; its symbol follows the file name.
    struct TabFacts {
        QString fileName;
        QString filePath;
        qint64 added = 0;
        qint64 removed = 0;

        static TabFacts of(const InspectorFileItem& item)
        {
            return {item.preview.fileName, item.filePath, item.preview.addedLines, item.preview.removedLines};
        }
        bool operator==(const TabFacts&) const = default;
    };

    void showFiles(const InspectorFileItem& selected);
    void showEmpty();
    QAbstractButton* makeTab(const InspectorFileItem& item, const QString& key, QWidget* parent);

    InspectorFileRules m_rules;
    Actions m_actions;
    SkinPalette m_ink;
    Inputs m_inputs;
    QVBoxLayout* m_layout;
    QPointer<QWidget> m_strip;
    QScrollArea* m_scroll = nullptr;
    QHash<QString, QAbstractButton*> m_tabs;
    QHash<QString, TabFacts> m_tabFacts;
    QString m_checkedKey;
    QStringList m_order;
    QPointer<InspectorDocument> m_document;
    QString m_documentIdentity;
    QPointer<QWidget> m_empty;
};
