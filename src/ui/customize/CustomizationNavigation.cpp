/*
 * Holds the shared navigation state and signals every set, even one that repeats the present
 * value. search() changes the selection first, so listeners hear of the catalog before the focus
 * request.
 */
#include "ui/customize/CustomizationNavigation.h"

CustomizationNavigation::CustomizationNavigation(QObject* parent) : QObject(parent) {}

void CustomizationNavigation::setSelection(const Selection& selection)
{
    m_selection = selection;
    emit selectionChanged();
}

void CustomizationNavigation::setQuery(const QString& query)
{
    m_query = query;
    emit queryChanged();
}

void CustomizationNavigation::setFocusRequest(const std::optional<QUuid>& request)
{
    m_focusRequest = request;
    emit focusRequestChanged();
}

void CustomizationNavigation::search()
{
    setSelection(Selection::catalog());
    setFocusRequest(QUuid::createUuid());
}
