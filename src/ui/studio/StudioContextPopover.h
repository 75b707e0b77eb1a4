#pragma once

#include "base/CancellationToken.h"
#include "studio/StudioContext.h"
#include "ui/kit/SkinPalette.h"

#include <QFrame>
#include <QSet>
#include <functional>

class QLabel;
class QLineEdit;
class QListView;
class QStandardItemModel;

// The context picker: a search field over the chips the selected
// conversation can attach, the bound folder's files with their git status
// among them. It scans the folder itself each time it is shown.
class StudioContextPopover : public QFrame {
    Q_OBJECT

public:
    StudioContextPopover(StudioContext context, QSet<QString> selected,
                         std::function<void(const ComposerContextChip&)> choose, SkinPalette ink,
                         QWidget* parent = nullptr);
    ~StudioContextPopover() override;

    // min(max(n, 1) × 34 + 6, 296) for n candidates.
    static int listHeight(qsizetype candidates);

    QLineEdit* searchField() const { return m_search; }
    QListView* list() const { return m_list; }
    QLabel* emptyText() const { return m_empty; }
    bool loading() const { return m_loading; }
    const QList<ComposerContextChip>& candidates() const { return m_candidates; }
    // Chooses the candidate at row.
    void choose(int row);
    // Keeps the picker's bottom edge at y above the opening button as it grows.
    void setBottomAnchor(QPoint bottomLeft);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void startScan();
    void rebuild();

    StudioContext m_context;
    QSet<QString> m_selected;
    std::function<void(const ComposerContextChip&)> m_choose;
    SkinPalette m_ink;
    StudioProjectIndex m_index;
    bool m_loading = false;
    bool m_scanned = false;
    CancellationToken m_scan;
    QList<ComposerContextChip> m_candidates;
    QLineEdit* m_search;
    QLabel* m_spinner;
    QListView* m_list;
    QStandardItemModel* m_model;
    QLabel* m_empty;
    std::optional<QPoint> m_anchor;
};
