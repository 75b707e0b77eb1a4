#pragma once

#include "mcp/CustomizationSelection.h"

#include <QObject>
#include <QString>
#include <QUuid>
#include <optional>

// Which page the customization desk shows, the desk's search text and the
// request to focus its search field. Shared by the sidebar and the desk.
class CustomizationNavigation : public QObject {
    Q_OBJECT
public:
    using Selection = CustomizationSelection;

    explicit CustomizationNavigation(QObject* parent = nullptr);

    Selection selection() const { return m_selection; }
    QString query() const { return m_query; }
    std::optional<QUuid> focusRequest() const { return m_focusRequest; }

    void setSelection(const Selection& selection);
    void setQuery(const QString& query);
    void setFocusRequest(const std::optional<QUuid>& request);

    // Shows the catalog and asks for the search field's focus with a new token.
    void search();

signals:
    void selectionChanged();
    void queryChanged();
    void focusRequestChanged();

private:
    Selection m_selection = Selection::catalog();
    QString m_query;
    std::optional<QUuid> m_focusRequest;
};
